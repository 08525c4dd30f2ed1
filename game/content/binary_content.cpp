// The song content reader: header, track chunks, events, and the combined track.
#include "game/content/binary_content.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <utility>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace Kestrune::Synth::BinaryContent {

namespace {

[[noreturn]] void truncated() {
    throw MidiFormatError("Unexpected end of track data");
}

std::uint16_t readU16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t readU32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Length of the valid UTF-8 sequence at s (n bytes left), or 0 when it is not valid.
std::size_t utf8SequenceLength(const std::uint8_t* s, std::size_t n) {
    const std::uint8_t b = s[0];
    if (b < 0x80) return 1;
    std::size_t len = 0;
    std::uint8_t lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        len = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F; // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        len = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (n < len || s[1] < lo || s[1] > hi) return 0;
    for (std::size_t k = 2; k < len; ++k)
        if ((s[k] & 0xC0) != 0x80) return 0;
    return len;
}

// Meta texts are UTF-8; each byte that does not start a valid sequence becomes U+FFFD, so every
// text the reader returns is valid UTF-8.
std::string decodeText(const std::uint8_t* s, std::size_t n) {
    std::string out;
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const std::size_t len = utf8SequenceLength(s + i, n - i);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(reinterpret_cast<const char*>(s + i), len);
            i += len;
        }
    }
    return out;
}

[[gnu::noinline]] void addDistinct(std::vector<std::uint8_t>& list, std::uint8_t value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

} // namespace

MidiLoadError::MidiLoadError(std::string cause)
    : std::runtime_error("Midi Failed to Load!"), cause_(std::move(cause)) {}

namespace detail {

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a list is served by the ordinary heap.
constexpr std::size_t kHugeListBytes = 4 * kHugePage;
} // namespace

void* allocateEventStorage(std::size_t bytes) {
#ifdef __linux__
    if (bytes >= kHugeListBytes) {
        const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (void* p = std::aligned_alloc(kHugePage, rounded)) {
            ::madvise(p, rounded, MADV_HUGEPAGE); // advice only: fine if the system declines
            return p;
        }
        throw std::bad_alloc();
    }
#endif
    return ::operator new(bytes);
}

void releaseEventStorage(void* p, std::size_t bytes) noexcept {
#ifdef __linux__
    if (bytes >= kHugeListBytes) {
        std::free(p);
        return;
    }
#endif
    ::operator delete(p);
}

} // namespace detail

ParameterArray BinaryContentEvent::Parameters() const {
    ParameterArray slots;
    switch (midiChannelEvent) {
    case MidiChannelEvent::Note_On:
    case MidiChannelEvent::Note_Off:
    case MidiChannelEvent::Controller:
        slots[0] = channel;
        slots[1] = parameter1;
        slots[2] = parameter2;
        break;
    case MidiChannelEvent::Program_Change:
        slots[0] = channel;
        slots[1] = parameter1;
        break;
    case MidiChannelEvent::Note_Aftertouch:
    case MidiChannelEvent::Channel_Aftertouch:
        slots[0] = channel;
        break;
    case MidiChannelEvent::Pitch_Bend:
        slots[0] = channel;
        slots[1] = static_cast<double>(((parameter2 << 7) | parameter1) - 8192) / 8192.0;
        break;
    case MidiChannelEvent::None:
    case MidiChannelEvent::Unknown:
        if (metaParameters_) slots = *metaParameters_;
        break;
    }
    return slots;
}

void BinaryContentHeader::setMidiFormat(int format) {
    if (format >= 0 && format <= 2)
        MidiFormat = static_cast<BinaryContentHelper::MidiFormat>(format);
}

BinaryContentFile::BinaryContentFile(std::span<const std::uint8_t> byteArray) {
    try {
        loadStream(byteArray);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        throw MidiLoadError(e.what());
    }
}

void BinaryContentFile::MicroSecondsPerQuarterNote(std::uint32_t v) {
    BPM = v == 0 ? 0 : 60000000u / v;
    MPQN = v;
}

std::uint32_t BinaryContentFile::ReadDeltaTime(std::span<const std::uint8_t> data,
                                               std::size_t currentIndex,
                                               std::uint16_t& numOfBytes) {
    std::uint32_t value = 0;
    numOfBytes = 0;
    for (;;) {
        if (currentIndex >= data.size()) truncated();
        const std::uint8_t b = data[currentIndex++];
        value = (value << 7) | (b & 0x7Fu);
        ++numOfBytes;
        if (!(b & 0x80)) return value;
        if (numOfBytes == 4) throw MidiFormatError("Invalid Var Int");
    }
}

// Reads the events of one track buffer: channel events in one tight loop, meta and
// system-exclusive events out of line.
struct BinaryContentFile::TrackReader {
    std::span<const std::uint8_t> buffer;
    const std::uint8_t* d;
    std::size_t n;
    BinaryContentTrack& track;
    std::deque<ParameterArray>& metaSlots;

    TrackReader(std::span<const std::uint8_t> b, BinaryContentTrack& t,
                std::deque<ParameterArray>& slots)
        : buffer(b), d(b.data()), n(b.size()), track(t), metaSlots(slots) {}

    std::uint8_t at(std::size_t k) const {
        if (k >= n) truncated();
        return d[k];
    }

    // The reading state lives in a few locals, so the compiler keeps it in registers across
    // the byte stores into each event. Every read is bounds-checked, with one comparison per
    // event for its data bytes.
    void run() {
        const std::uint8_t* const end = d + n;
        EventList& events = track.midiEvents;
        // Every event takes at least two bytes: room for the most this buffer can hold, left
        // unset and filled event by event. A format error leaves unset events behind, but it
        // also ends the construction of the file, so no one sees them.
        events.resize(n / 2 + 1);
        BinaryContentEvent* const firstEvent = events.data();
        BinaryContentEvent* ev = firstEvent;
        std::vector<std::uint8_t> programs{0};
        std::vector<std::uint8_t> drumPrograms{0};
        std::uint8_t statusByte = 0; // the last status byte: running status and channel
        std::uint64_t absolute = 0;  // also the track's total time: the sum of its deltas
        std::uint32_t notesPlayed = 0;

        const std::uint8_t* cur = d;
        while (cur < end) {
            std::uint32_t delta;
            if (!(*cur & 0x80)) {
                delta = *cur++; // most deltas take one byte, and most others two
            } else if (end - cur >= 2 && !(cur[1] & 0x80)) {
                delta = ((cur[0] & 0x7Fu) << 7) | cur[1];
                cur += 2;
            } else if (end - cur >= 4) {
                // All four possible bytes at once: the quantity ends at the first byte whose
                // bit 7 is clear, and its 7-bit groups are gathered together.
                const std::uint32_t w = (std::uint32_t{cur[0]} << 24) |
                                        (std::uint32_t{cur[1]} << 16) |
                                        (std::uint32_t{cur[2]} << 8) | cur[3];
                const std::uint32_t ends = ~w & 0x80808080u;
                if (ends == 0) throw MidiFormatError("Invalid Var Int");
                const unsigned len = (static_cast<unsigned>(__builtin_clz(ends)) >> 3) + 1;
                const std::uint32_t x = w >> (32 - 8 * len);
                delta = (x & 0x7Fu) | ((x >> 1) & 0x3F80u) | ((x >> 2) & 0x1FC000u) |
                        ((x >> 3) & 0xFE00000u);
                cur += len;
            } else {
                std::uint16_t numOfBytes = 0;
                delta = ReadDeltaTime(buffer, static_cast<std::size_t>(cur - d), numOfBytes);
                cur += numOfBytes;
            }
            absolute += delta;

            if (cur == end) truncated();
            const std::uint8_t* p; // the status byte, or the byte just before the first data byte
            if (*cur & 0x80) {
                statusByte = *cur;
                p = cur;
            } else {
                if (statusByte == 0)
                    throw MidiFormatError("A data byte where a status byte is expected");
                p = cur - 1;
            }
            // FF stays itself; any other status counts by its high four bits (F1-FE as F0).
            const std::uint8_t status =
                statusByte == 0xFF ? 0xFF : static_cast<std::uint8_t>(statusByte & 0xF0);
            const std::uint8_t channel = GetChannel(statusByte);

            // Every field in memory order after all reads, so the stores merge.
            const auto store = [&](MidiChannelEvent kind, std::uint8_t p1, std::uint8_t p2) {
                ev->sampleTime = delta;
                ev->deltaTime = delta;
                ev->deltaTimeFromStart = absolute;
                ev->midiMetaEvent = MidiMetaEvent::None;
                ev->midiChannelEvent = kind;
                ev->parameter1 = p1;
                ev->parameter2 = p2;
                ev->channel = channel;
                ev->metaParameters_ = nullptr;
            };
            MidiChannelEvent kind;
            switch (status) {
            case 0x80:
                kind = MidiChannelEvent::Note_Off;
                break;
            case 0x90:
                kind = MidiChannelEvent::Note_On;
                break;
            case 0xA0:
                kind = MidiChannelEvent::Note_Aftertouch;
                break;
            case 0xB0:
                kind = MidiChannelEvent::Controller;
                break;
            case 0xE0:
                kind = MidiChannelEvent::Pitch_Bend;
                break;
            case 0xC0:
            case 0xD0: {
                if (end - p < 2) truncated();
                const std::uint8_t p1 = p[1];
                store(status == 0xC0 ? MidiChannelEvent::Program_Change
                                     : MidiChannelEvent::Channel_Aftertouch,
                      p1, 0);
                if (status == 0xC0) addDistinct(channel == 9 ? drumPrograms : programs, p1);
                cur = p + 2;
                ++ev;
                continue;
            }
            default: { // F0 system-exclusive, FF meta
                *ev = BinaryContentEvent();
                ev->sampleTime = delta;
                ev->deltaTime = delta;
                ev->deltaTimeFromStart = absolute;
                const auto at = static_cast<std::size_t>(p - d);
                const std::size_t next = status == 0xF0 ? systemExclusive(at) : meta(at, *ev);
                // A skipped meta event may claim data past the end: the track just ends.
                cur = next >= n ? end : d + next;
                ++ev;
                continue;
            }
            }
            if (end - p < 3) truncated();
            const std::uint8_t p1 = p[1];
            const std::uint8_t p2 = p[2];
            if (status == 0x90) {
                ++notesPlayed;
                if (p2 == 0) kind = MidiChannelEvent::Note_Off; // velocity 0 ends a note
            }
            store(kind, p1, p2);
            cur = p + 3;
            ++ev;
        }
        events.resize(static_cast<std::size_t>(ev - firstEvent));
        track.totalTime = absolute;
        track.notesPlayed = notesPlayed;
        track.programs = std::move(programs);
        track.drumPrograms = std::move(drumPrograms);
    }

    // System-exclusive data is skipped up to and including the next F7; nothing is recorded.
    [[gnu::noinline]] std::size_t systemExclusive(std::size_t p) const {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(d + p, 0xF7, n - p));
        if (!end) truncated();
        return static_cast<std::size_t>(end - d) + 1;
    }

    std::string text(std::size_t from, std::size_t len) const {
        if (from > n || n - from < len) truncated();
        return decodeText(d + from, len);
    }

    [[gnu::noinline]] std::size_t meta(std::size_t p, BinaryContentEvent& ev) {
        const std::uint8_t type = at(p + 1);
        const std::uint8_t length = at(p + 2);
        const std::size_t dataAt = p + 3;
        switch (type) { // the kinds that record nothing
        case 0x00:
            ev.midiMetaEvent = MidiMetaEvent::Sequence_Number;
            return dataAt + length;
        case 0x2F:
            ev.midiMetaEvent = MidiMetaEvent::End_of_Track;
            return p + 3;
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
        case 0x20:
        case 0x51:
        case 0x54:
        case 0x58:
        case 0x59:
        case 0x7F:
            break;
        default: // a meta type this reader does not know: skipped by its length
            return dataAt + length;
        }
        std::size_t next = dataAt + length;
        ParameterArray slots;
        bool recorded = true;
        switch (type) {
        case 0x01:
        case 0x02:
        case 0x03:
            ev.midiMetaEvent = type == 0x01   ? MidiMetaEvent::Text_Event
                               : type == 0x02 ? MidiMetaEvent::Copyright_Notice
                                              : MidiMetaEvent::Sequence_Or_Track_Name;
            ev.parameter1 = length;
            slots[0] = length;
            slots[1] = text(dataAt, length);
            if (type == 0x03) track.trackName = std::get<std::string>(slots[1]);
            break;
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
            ev.midiMetaEvent = type == 0x04   ? MidiMetaEvent::Instrument_Name
                               : type == 0x05 ? MidiMetaEvent::Lyric_Text
                               : type == 0x06 ? MidiMetaEvent::Marker_Text
                                              : MidiMetaEvent::Cue_Point;
            slots[0] = text(dataAt, length);
            if (type == 0x05) track.lyricText = std::get<std::string>(slots[0]);
            if (type == 0x06) track.markerText = std::get<std::string>(slots[0]);
            break;
        case 0x20:
            ev.midiMetaEvent = MidiMetaEvent::Midi_Channel_Prefix_Assignment;
            ev.parameter1 = length;
            slots[0] = length;
            slots[1] = at(dataAt);
            next = p + 4;
            break;
        case 0x51:
            ev.midiMetaEvent = MidiMetaEvent::Tempo;
            slots[4] = length;
            slots[0] = (std::uint32_t{at(dataAt)} << 16) | (std::uint32_t{at(dataAt + 1)} << 8) |
                       std::uint32_t{at(dataAt + 2)};
            next = p + 6;
            break;
        case 0x54:
        case 0x58:
        case 0x59: {
            ev.midiMetaEvent = type == 0x54   ? MidiMetaEvent::Smpte_Offset
                               : type == 0x58 ? MidiMetaEvent::Time_Signature
                                              : MidiMetaEvent::Key_Signature;
            const std::size_t k = std::min<std::size_t>(length, 4);
            for (std::size_t j = 0; j < k; ++j)
                slots[j] = at(dataAt + j);
            recorded = k > 0;
            break;
        }
        case 0x7F:
            ev.midiMetaEvent = MidiMetaEvent::Sequencer_Specific_Event;
            slots[4] = length;
            if (dataAt > n || n - dataAt < length) truncated();
            slots[0] = std::vector<std::uint8_t>(d + dataAt, d + dataAt + length);
            break;
        default:
            break;
        }
        if (recorded) ev.metaParameters_ = &metaSlots.emplace_back(std::move(slots));
        return next;
    }
};

void BinaryContentFile::loadStream(std::span<const std::uint8_t> data) {
    const std::uint8_t* d = data.data();
    const std::size_t size = data.size();
    if (size < 4 || std::memcmp(d, "MThd", 4) != 0) throw MidiFormatError("Not a valid midi file!");
    if (size < 14) throw MidiFormatError("The header ends before 14 bytes");

    // The header is always taken as 6 bytes, whatever its length field says.
    mheader.setMidiFormat(readU16(d + 8));
    const auto trackCount = static_cast<std::int16_t>(readU16(d + 10));
    if (trackCount < 0) throw MidiFormatError("Negative track count");
    const std::uint16_t division = readU16(d + 12);
    mheader.deltaTicksPerQuarterNote = division & 0x7FFF;
    mheader.TimeFormat =
        (division & 0x8000) ? MidiTimeFormat::FamesPerSecond : MidiTimeFormat::TicksPerBeat;
    // Every note time is ticks times seconds per tick; 0 ticks per quarter note has no such time.
    if (mheader.deltaTicksPerQuarterNote == 0)
        throw MidiFormatError("Ticks per quarter note is 0: note times cannot be computed");

    std::size_t pos = 14;
    // Each track needs at least its 8-byte chunk header, so a large count cannot reserve much.
    tracks.reserve(std::min<std::size_t>(static_cast<std::size_t>(trackCount), (size - pos) / 8));
    std::vector<std::uint8_t> padded;
    for (int t = 0; t < trackCount; ++t) {
        if (size - pos < 4 || std::memcmp(d + pos, "MTrk", 4) != 0)
            throw MidiFormatError("Invalid track!");
        pos += 4;
        if (size - pos < 4) throw MidiFormatError("The track length ends before 4 bytes");
        const auto declared = static_cast<std::int32_t>(readU32(d + pos));
        pos += 4;
        if (declared < 0) throw MidiFormatError("Negative track length");

        const std::size_t length = static_cast<std::size_t>(declared);
        const std::size_t available = std::min(length, size - pos);
        std::span<const std::uint8_t> buffer = data.subspan(pos, available);
        if (available < length) {
            // The file ends inside this chunk: the missing bytes read as zeros, up to a bound.
            padded.assign(available + std::min(length - available, kMaxMissingTrackBytes), 0);
            std::copy(buffer.begin(), buffer.end(), padded.begin());
            buffer = padded;
        }
        pos += available;
        TrackReader(buffer, tracks.emplace_back(), metaSlots_).run();
    }
}

const BinaryContentTrack* BinaryContentFile::CombinedTrack() {
    if (!combinedTrack) CombineTracks();
    return combinedTrack ? &*combinedTrack : nullptr;
}

void BinaryContentFile::CombineTracks() {
    // Once built, the events' sampleTime values are no longer deltas: never rebuild.
    if (combinedTrack || tracks.size() < 2) return;

    BinaryContentTrack combined;
    std::size_t eventCount = 0;
    for (const BinaryContentTrack& track : tracks) {
        for (std::uint8_t p : track.programs)
            addDistinct(combined.programs, p);
        for (std::uint8_t p : track.drumPrograms)
            addDistinct(combined.drumPrograms, p);
        combined.notesPlayed += track.notesPlayed;
        eventCount += track.midiEvents.size();
    }
    combined.midiEvents.resize(eventCount); // unset until filled below
    BinaryContentEvent* out = combined.midiEvents.data();

    // Visits the events in time order; within one tick the lower track index first, then event
    // order. Each visited event gets the ticks since the one before it, in its own track and in
    // the combined copy. Deltas between neighbours in time order never exceed one track's own
    // delta, so they fit the 32-bit field.
    std::uint64_t previous = 0;
    const auto take = [&](BinaryContentEvent& ev) {
        ev.sampleTime = static_cast<std::uint32_t>(ev.deltaTimeFromStart - previous);
        previous = ev.deltaTimeFromStart;
        *out++ = ev;
    };
    const std::size_t k = tracks.size();
    std::vector<std::size_t> nextIndex(k, 0);
    constexpr std::uint64_t kDone = ~std::uint64_t{0};
    const auto headTick = [&](std::size_t t) {
        const EventList& events = tracks[t].midiEvents;
        return nextIndex[t] < events.size() ? events[nextIndex[t]].deltaTimeFromStart : kDone;
    };

    if (k <= 16) {
        // Few tracks: find the earliest head tick, then take that tick's events track by track.
        // Song tracks share many ticks, so one scan usually yields several events.
        std::vector<std::uint64_t> heads(k);
        for (std::size_t t = 0; t < k; ++t)
            heads[t] = headTick(t);
        for (;;) {
            const std::uint64_t tick = *std::min_element(heads.begin(), heads.end());
            if (tick == kDone) break;
            for (std::size_t t = 0; t < k; ++t) {
                if (heads[t] != tick) continue;
                EventList& events = tracks[t].midiEvents;
                std::size_t& idx = nextIndex[t];
                do {
                    take(events[idx++]);
                } while (idx < events.size() && events[idx].deltaTimeFromStart == tick);
                heads[t] = headTick(t);
            }
        }
    } else {
        // Many tracks: a heap of one head per track, keyed by tick and track index.
        using Head = std::pair<std::uint64_t, std::size_t>;
        std::vector<Head> heap;
        for (std::size_t t = 0; t < k; ++t)
            if (headTick(t) != kDone) heap.emplace_back(headTick(t), t);
        std::make_heap(heap.begin(), heap.end(), std::greater<>{});
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<>{});
            const std::size_t t = heap.back().second;
            heap.pop_back();
            EventList& events = tracks[t].midiEvents;
            std::size_t& idx = nextIndex[t];
            // Take this track's events while they come before every other track's head.
            do {
                take(events[idx++]);
            } while (idx < events.size() &&
                     (heap.empty() || Head{events[idx].deltaTimeFromStart, t} < heap.front()));
            if (idx < events.size()) {
                heap.emplace_back(events[idx].deltaTimeFromStart, t);
                std::push_heap(heap.begin(), heap.end(), std::greater<>{});
            }
        }
    }
    combined.totalTime = previous; // the sum of the new deltas: the last event's tick
    combinedTrack = std::move(combined);
}

std::vector<const BinaryContentEvent*> BinaryContentFile::getAllMidiEventsofType(
    MidiChannelEvent eventChannelType, MidiMetaEvent eventMetaType, bool isRequireOriginal) const {
    std::vector<const BinaryContentEvent*> found;
    const auto scan = [&](const BinaryContentTrack& track) {
        for (const BinaryContentEvent& ev : track.midiEvents)
            if (ev.midiChannelEvent == eventChannelType && ev.midiMetaEvent == eventMetaType)
                found.push_back(&ev);
    };
    if (!combinedTrack || isRequireOriginal) {
        for (const BinaryContentTrack& track : tracks)
            scan(track);
    } else {
        scan(*combinedTrack);
    }
    return found;
}

} // namespace Kestrune::Synth::BinaryContent
