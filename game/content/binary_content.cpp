// The song content reader: header, track chunks, events, and the combined track.
//
// Sections (each opens with a "// ----" line):
//   Byte reading and text decoding
//   Errors
//   Event storage: huge pages and the event arena
//   Events, program lists and the header
//   The file: construction, tempo and delta times
//   The fast path's tables: raw events, kind words, bit-7 flags (SSE2)
//   The track reader: fast path and general path
//   Loading the stream: header and track chunks
//   The combined track and event queries
#include "game/content/binary_content.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <utility>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#ifdef __linux__
#include <sys/mman.h>
#endif

namespace Kestrune::Synth::BinaryContent {

// ---- Byte reading and text decoding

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
void decodeText(const std::uint8_t* s, std::size_t n, std::string& out) {
    std::size_t ascii = 0;
    while (ascii < n && s[ascii] < 0x80)
        ++ascii;
    if (ascii == n) { // the usual case
        out.assign(reinterpret_cast<const char*>(s), n);
        return;
    }
    out.clear();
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
}

std::string decodeText(const std::uint8_t* s, std::size_t n) {
    std::string out;
    decodeText(s, n, out);
    return out;
}

} // namespace

// ---- Errors

MidiLoadError::MidiLoadError(std::string cause)
    : std::runtime_error("Midi Failed to Load!"), cause_(std::move(cause)) {}

// ---- Event storage: huge pages and the event arena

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

EventArena::EventArena(std::size_t bytes)
    : begin_(static_cast<std::byte*>(allocateEventStorage(bytes))), next_(begin_),
      end_(begin_ + bytes) {}

EventArena::~EventArena() {
    releaseEventStorage(begin_, static_cast<std::size_t>(end_ - begin_));
}

void* EventArena::take(std::size_t bytes) noexcept {
    const std::size_t used = static_cast<std::size_t>(next_ - begin_);
    const std::size_t start = (used + 63) & ~std::size_t{63};
    if (start > static_cast<std::size_t>(end_ - begin_) ||
        bytes > static_cast<std::size_t>(end_ - begin_) - start)
        return nullptr;
    next_ = begin_ + start + bytes;
    return begin_ + start;
}

bool EventArena::owns(const void* p) const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    return at >= reinterpret_cast<std::uintptr_t>(begin_) &&
           at < reinterpret_cast<std::uintptr_t>(end_);
}

void MetaDataStore::grow(std::size_t need) {
    // Small first (a song's names and tempos take a few dozen bytes), larger as a file needs.
    capacity_ = std::max(blocks_.empty() ? std::size_t{512} : 2 * capacity_, need);
    capacity_ = std::min(capacity_, std::max<std::size_t>(need, 1 << 16));
    blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_));
    used_ = 0;
}

} // namespace detail

// ---- Events, program lists and the header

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
    case MidiChannelEvent::Unknown: {
        if (!metaData_) break;
        const std::uint8_t length = metaData_[0];
        const std::uint8_t* const data = metaData_ + 1;
        switch (midiMetaEvent) {
        case MidiMetaEvent::Text_Event:
        case MidiMetaEvent::Copyright_Notice:
        case MidiMetaEvent::Sequence_Or_Track_Name:
            slots[0] = length;
            slots[1] = decodeText(data, length);
            break;
        case MidiMetaEvent::Instrument_Name:
        case MidiMetaEvent::Lyric_Text:
        case MidiMetaEvent::Marker_Text:
        case MidiMetaEvent::Cue_Point:
            slots[0] = decodeText(data, length);
            break;
        case MidiMetaEvent::Midi_Channel_Prefix_Assignment:
            slots[0] = length;
            slots[1] = data[0];
            break;
        case MidiMetaEvent::Tempo:
            slots[4] = length;
            slots[0] = (std::uint32_t{data[0]} << 16) | (std::uint32_t{data[1]} << 8) |
                       std::uint32_t{data[2]};
            break;
        case MidiMetaEvent::Smpte_Offset:
        case MidiMetaEvent::Time_Signature:
        case MidiMetaEvent::Key_Signature:
            for (std::size_t j = 0; j < std::min<std::size_t>(length, 4); ++j)
                slots[j] = data[j];
            break;
        case MidiMetaEvent::Sequencer_Specific_Event:
            slots[4] = length;
            slots[0] = std::vector<std::uint8_t>(data, data + length);
            break;
        default:
            break;
        }
        break;
    }
    }
    return slots;
}

ProgramList::ProgramList(const ProgramList& other) : size_(other.size_), inline_(other.inline_) {
    if (other.heap_) {
        heap_ = std::make_unique<std::uint8_t[]>(256);
        std::copy(other.begin(), other.end(), heap_.get());
    }
}

ProgramList& ProgramList::operator=(const ProgramList& other) {
    if (this != &other) *this = ProgramList(other);
    return *this;
}

ProgramList::ProgramList(ProgramList&& other) noexcept
    : size_(other.size_), inline_(other.inline_), heap_(std::move(other.heap_)) {
    other.size_ = 0;
}

ProgramList& ProgramList::operator=(ProgramList&& other) noexcept {
    if (this == &other) return *this;
    size_ = other.size_;
    inline_ = other.inline_;
    heap_ = std::move(other.heap_);
    other.size_ = 0;
    return *this;
}

void ProgramList::append(std::uint8_t value) {
    if (!heap_) {
        heap_ = std::make_unique<std::uint8_t[]>(256); // every distinct byte value fits
        std::copy(inline_.begin(), inline_.end(), heap_.get());
    }
    heap_[size_++] = value;
}

void BinaryContentHeader::setMidiFormat(int format) {
    if (format >= 0 && format <= 2)
        MidiFormat = static_cast<BinaryContentHelper::MidiFormat>(format);
}

// ---- The file: construction, tempo and delta times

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

// ---- The fast path's tables: raw events, kind words, bit-7 flags (SSE2)

namespace {

// An event as the reader writes it: the same 32 bytes as BinaryContentEvent, with the five
// one-byte fields as one 64-bit word (bytes 16-23: meta kind, channel kind, parameter1,
// parameter2, channel, then padding).
struct RawEvent {
    std::uint32_t sampleTime;
    std::uint32_t deltaTime;
    std::uint64_t deltaTimeFromStart;
    std::uint64_t kinds;
    const std::uint8_t* metaData;
};

static_assert(std::endian::native == std::endian::little, "kinds() packs bytes little-endian");
static_assert(sizeof(RawEvent) == sizeof(BinaryContentEvent));

// The kind word of a channel event, without its two data bytes.
constexpr std::uint64_t kinds(MidiChannelEvent kind, std::uint8_t channel) {
    return (std::uint64_t{static_cast<std::uint8_t>(kind)} << 8) | (std::uint64_t{channel} << 32);
}

// The data bytes' place in the kind word.
constexpr std::uint64_t dataBytes(std::uint32_t p1, std::uint32_t p2) {
    return (std::uint64_t{p1} << 16) | (std::uint64_t{p2} << 24);
}

// Channel statuses with two data bytes, the ones the fast path reads: 8x, 9x, Ax, Bx and Ex.
constexpr bool isFastStatus(std::uint32_t status) {
    return (0x4F00u >> (status >> 4)) & 1u;
}

// The high seven bits of a two-byte delta by its first byte: 0 when the delta takes one byte.
struct DeltaHighBits {
    std::uint16_t bits[256];
    constexpr DeltaHighBits() : bits() {
        for (int b = 0x80; b < 256; ++b)
            bits[b] = static_cast<std::uint16_t>((b & 0x7F) << 7);
    }
};
constexpr DeltaHighBits kDeltaHigh;

// What the fast path knows of the running status: the kind words of its events (channel and
// kind; bytes 18-19 take the data bytes), one for a second data byte of 0 (a note-on of
// velocity 0 reads as a note-off), and whether an event counts as a played note. kinds is 0 for
// a status the fast path leaves to the general one: the one-data-byte kinds (program change,
// channel aftertouch: a program is recorded), system and meta statuses.
struct FastStatus {
    std::uint64_t kinds = 0;
    std::uint64_t kindsIfZero = 0;
    std::uint32_t noteOn = 0;
};

// FastStatus for every status byte, one array per field: a field is then one load, indexed by
// the status byte scaled by its size, which keeps the fast path's status check short.
struct FastStatusTable {
    std::uint64_t kinds[256];
    std::uint64_t kindsIfZero[256];
    std::uint8_t noteOn[256];
    constexpr FastStatusTable() : kinds(), kindsIfZero(), noteOn() {
        constexpr MidiChannelEvent kKind[7] = {MidiChannelEvent::Note_Off,
                                               MidiChannelEvent::Note_On,
                                               MidiChannelEvent::Note_Aftertouch,
                                               MidiChannelEvent::Controller,
                                               MidiChannelEvent::None,
                                               MidiChannelEvent::None,
                                               MidiChannelEvent::Pitch_Bend};
        for (unsigned status = 0x80; status < 0xF0; ++status) {
            if (!isFastStatus(status)) continue;
            const unsigned high = status >> 4;
            const auto channel = static_cast<std::uint8_t>(status & 0x0F);
            kinds[status] = BinaryContent::kinds(kKind[high - 8], channel);
            noteOn[status] = high == 9;
            kindsIfZero[status] = high == 9
                                      ? BinaryContent::kinds(MidiChannelEvent::Note_Off, channel)
                                      : kinds[status];
        }
    }
};
constexpr FastStatusTable kFastStatus;

inline FastStatus fastStatusOf(std::uint8_t status) {
    return {kFastStatus.kinds[status], kFastStatus.kindsIfZero[status], kFastStatus.noteOn[status]};
}

// The fast path tells an event under running status by the bit-7 flags of its first bytes (bit
// k: byte k): a one-byte delta and a data byte (flags x00), or a two-byte delta and a data byte
// (x001). The constant holds one bit for each value of six flags.
constexpr std::uint64_t runningEventFlags() {
    std::uint64_t set = 0;
    for (unsigned f = 0; f < 64; ++f)
        if ((f & 3) == 0 || (f & 7) == 1) set |= std::uint64_t{1} << f;
    return set;
}
constexpr std::uint64_t kRunningEvent = runningEventFlags();

// The bit-7 flags of eight bytes (x: byte k in bits 8k..8k+7), flag k for byte k.
inline std::uint64_t gatherHighBits(std::uint64_t x) {
    return ((x & 0x8080808080808080u) * 0x0002040810204081u) >> 56;
}

// The bit-7 flags of the 64 bytes at p, bit k for byte k.
inline std::uint64_t highBitFlags(const std::uint8_t* p) {
#ifdef __SSE2__
    const auto part = [p](int k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
        return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(v))} << (16 * k);
    };
    return part(0) | part(1) | part(2) | part(3);
#else
    std::uint64_t flags = 0;
    for (int k = 0; k < 8; ++k) {
        std::uint64_t x;
        std::memcpy(&x, p + 8 * k, 8);
        flags |= gatherHighBits(x) << (8 * k);
    }
    return flags;
#endif
}

// The same for the first `count` (5 to 63) bytes at p, without reading past them; the flags
// of the bytes after them are 0.
inline std::uint64_t highBitFlags(const std::uint8_t* p, std::size_t count) {
    std::uint64_t flags = 0;
    std::size_t k = 0;
    for (; k + 8 <= count; k += 8) {
        std::uint64_t x;
        std::memcpy(&x, p + k, 8);
        flags |= gatherHighBits(x) << k;
    }
    if (k == count) return flags;
    if (count >= 8) { // the last eight bytes, shifted down to the ones not yet gathered
        std::uint64_t x;
        std::memcpy(&x, p + count - 8, 8);
        flags |= (gatherHighBits(x) >> (8 - (count - k))) << k;
    } else {
        for (; k < count; ++k)
            flags |= std::uint64_t{p[k]} >> 7 << k;
    }
    return flags;
}

// Whether the fast path takes the event at p (at least five bytes left): a window is set up
// only then, not for each meta or program event.
inline bool startsFast(const std::uint8_t* p, std::uint64_t runningKinds) {
    if (p[0] & p[1] & 0x80) return false; // a longer delta
    const std::uint8_t next = p[1 + (p[0] >> 7)];
    return (next & 0x80) ? isFastStatus(next) : runningKinds != 0;
}

} // namespace

// ---- The track reader: fast path and general path

// Reads the events of one track buffer. The fast path takes channel events with two data
// bytes and a delta of one or two bytes, under running status or with their own status byte:
// it reads the bit-7 flags of 64 bytes at a time, so where each event starts follows from the
// flags in a register, without a branch on the delta's length and without waiting for the
// event's bytes. Everything else (meta, system-exclusive, program change and channel
// aftertouch events, longer deltas, a data byte without a status, the last bytes of the
// buffer) goes through the general path, which bounds-checks each read. Both write the same
// events.
struct BinaryContentFile::TrackReader {
    std::span<const std::uint8_t> buffer;
    const std::uint8_t* d;
    std::size_t n;
    BinaryContentTrack& track;
    const std::uint8_t* readableEnd; // the bytes up to here may be read (flags only past n)
    detail::MetaDataStore& metaData;

    TrackReader(std::span<const std::uint8_t> b, const std::uint8_t* readable,
                BinaryContentTrack& t, detail::MetaDataStore& store)
        : buffer(b), d(b.data()), n(b.size()), track(t), readableEnd(readable), metaData(store) {}

    std::uint8_t at(std::size_t k) const {
        if (k >= n) truncated();
        return d[k];
    }

    // Writes one channel event: the bytes its fields would hold.
    static void put(BinaryContentEvent* ev, std::uint32_t delta, std::uint64_t absolute,
                    std::uint64_t kindWord) {
        const std::uint8_t* const none = nullptr;
        auto* const bytes = reinterpret_cast<unsigned char*>(ev);
        std::memcpy(bytes + offsetof(RawEvent, sampleTime), &delta, 4);
        std::memcpy(bytes + offsetof(RawEvent, deltaTime), &delta, 4);
        std::memcpy(bytes + offsetof(RawEvent, deltaTimeFromStart), &absolute, 8);
        std::memcpy(bytes + offsetof(RawEvent, kinds), &kindWord, 8);
        std::memcpy(bytes + offsetof(RawEvent, metaData), &none, 8);
    }

    // The reading state of a track, shared by the fast and the general path.
    struct State {
        const std::uint8_t* cur;
        BinaryContentEvent* ev;
        std::uint64_t absolute;    // also the track's total time: the sum of its deltas
        std::uint32_t notesPlayed; // note-on status events
        std::uint8_t statusByte;   // the last status byte: running status and channel
    };

    // The layout RawEvent stands for (offsetof on a class with a private member is
    // conditionally supported; GCC and Clang give the plain offsets).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(BinaryContentEvent, sampleTime) == 0);
    static_assert(offsetof(BinaryContentEvent, deltaTime) == 4);
    static_assert(offsetof(BinaryContentEvent, deltaTimeFromStart) == 8);
    static_assert(offsetof(BinaryContentEvent, midiMetaEvent) == 16);
    static_assert(offsetof(BinaryContentEvent, midiChannelEvent) == 17);
    static_assert(offsetof(BinaryContentEvent, parameter1) == 18);
    static_assert(offsetof(BinaryContentEvent, parameter2) == 19);
    static_assert(offsetof(BinaryContentEvent, channel) == 20);
    static_assert(offsetof(BinaryContentEvent, metaData_) == 24);
#pragma GCC diagnostic pop

    void run() {
        EventList& events = track.midiEvents;
        // Every event takes at least two bytes: room for the most this buffer can hold, from
        // the file's block, left unset and filled event by event. A format error leaves unset
        // events behind, but it also ends the construction of the file, so no one sees them.
        events.resize(n / 2 + 1);
        BinaryContentEvent* const firstEvent = events.data();
        track.programs.addDistinct(0);
        track.drumPrograms.addDistinct(0);
        State state{d, firstEvent, 0, 0, 0};
        readEvents(state);
        events.resize(static_cast<std::size_t>(state.ev - firstEvent));
        track.totalTime = state.absolute;
        track.notesPlayed = state.notesPlayed;
    }

    // Reads the track's events: the fast path, one window of up to 64 bytes at a time, while it
    // takes them; the general path for one event where it does not. The fast path keeps the
    // state in locals, so the compiler holds it in registers, and hands it over to the general
    // path in state.
    void readEvents(State& state) {
        const std::uint8_t* const end = d + n;
        const std::uint8_t* cur = state.cur;
        BinaryContentEvent* ev = state.ev;
        std::uint64_t absolute = state.absolute;
        std::uint64_t kindWord = 0;
        std::uint64_t kindWordIfZero = 0;
        // The kind words of the events under a running status.
        const auto runUnder = [&](std::uint8_t status) __attribute__((always_inline)) {
            kindWord = fastStatusOf(status).kinds;
            kindWordIfZero = fastStatusOf(status).kindsIfZero;
        };
        runUnder(state.statusByte);
        BinaryContentEvent* stretch = ev;
        std::uint32_t notesPlayed = state.notesPlayed;
        std::uint8_t statusByte = state.statusByte;
        // Note-ons are counted once per stretch of running status, from the stretch's kind.
        const auto countNotes = [&] {
            const bool noteOn = ((kindWord >> 8) & 0xFF) == std::uint8_t(MidiChannelEvent::Note_On);
            notesPlayed += noteOn * static_cast<std::uint32_t>(ev - stretch);
            stretch = ev;
        };
        // Writes the event at cur whose delta ends at cur + two and whose data bytes follow
        // cur + two + status (status: 1 with a status byte, else 0).
        const auto emit = [&](std::uint64_t two, std::uint64_t status)
            __attribute__((always_inline)) {
            const std::uint64_t delta = std::uint64_t{cur[two]} | kDeltaHigh.bits[cur[0]];
            absolute += delta;
            std::uint16_t bytes; // the data bytes, the first in the low byte
            std::memcpy(&bytes, cur + two + status + 1, 2);
            const std::uint64_t data = bytes;
            const std::uint64_t word = (data < 0x100 ? kindWordIfZero : kindWord) | (data << 16);
            put(ev, static_cast<std::uint32_t>(delta), absolute, word);
            ++ev;
        };
        // Reads the event at cur if the fast path takes it (false if not); flags holds the
        // bit-7 flags from cur on and moves on with cur. Without a running status of a fast
        // kind, a window starts only at an event with its own status byte (startsFast), which
        // sets one: so an event the flags show under running status always has one.
        const auto step = [&](std::uint64_t & flags) __attribute__((always_inline)) {
            const std::uint64_t two = flags & 1; // a two-byte delta
            if (__builtin_expect((kRunningEvent >> (flags & 63)) & 1, 1)) {
                emit(two, 0);
                flags >>= 3 + two;
                cur += 3 + two;
                return true;
            }
            if ((flags & 3) == 3 || fastStatusOf(cur[1 + two]).kinds == 0) return false;
            // A status byte (the table has nothing for a data byte) of a fast kind, after a delta
            // of one or two bytes, starts a new stretch of running status.
            const std::uint8_t status = cur[1 + two];
            if (status != statusByte) { // a writer may repeat the status it runs under
                countNotes();
                statusByte = status;
                runUnder(status);
            }
            emit(two, 1);
            flags >>= 4 + two;
            cur += 4 + two;
            return true;
        };
        for (;;) {
            // Windows follow one another while the fast path takes every event; startsFast
            // decides whether to set up the first.
            for (bool taken = end - cur >= 5 && startsFast(cur, kindWord); taken;) {
                const auto left = static_cast<std::size_t>(end - cur);
                if (left < 5) break;
                // The flags of the 64 bytes from cur, where they can be read: past the track's
                // end they belong to the next chunk, and no event reaches them.
                const bool wide = readableEnd - cur >= 64;
                std::uint64_t flags = wide ? highBitFlags(cur) : highBitFlags(cur, left);
                if (wide && left >= 60) {
                    // A fixed number of events, as many as always fit: an event takes at most 5
                    // bytes, so the 12th starts by byte 55, its six flags are in the window and
                    // its bytes in the track. A fixed count keeps the loop's branch
                    // predictable, where ending at the window's edge would mispredict each time.
#pragma GCC unroll 12
                    for (int k = 0; k < 12 && taken; ++k)
                        taken = step(flags);
                } else {
                    // The last bytes: an event needs its (at most five) bytes in the track.
                    const std::uint8_t* const lastStart = end - 5;
                    do
                        taken = step(flags);
                    while (taken && cur <= lastStart);
                }
            }
            countNotes();
            state.cur = cur;
            state.ev = ev;
            state.absolute = absolute;
            state.notesPlayed = notesPlayed;
            state.statusByte = statusByte;
            if (cur >= end) break;
            generalEvent(state);
            cur = state.cur;
            ev = state.ev;
            absolute = state.absolute;
            notesPlayed = state.notesPlayed;
            statusByte = state.statusByte;
            runUnder(statusByte);
            stretch = ev;
        }
    }

    // Reads the event at state.cur, any kind, with every read bounds-checked.
    [[gnu::noinline]] void generalEvent(State& state) {
        const std::uint8_t* const end = d + n;
        const std::uint8_t*& cur = state.cur;
        BinaryContentEvent*& ev = state.ev;
        std::uint8_t& statusByte = state.statusByte;
        std::uint64_t& absolute = state.absolute;
        std::uint32_t delta;
        if (!(*cur & 0x80)) {
            delta = *cur++;
        } else if (end - cur >= 2 && !(cur[1] & 0x80)) {
            delta = ((cur[0] & 0x7Fu) << 7) | cur[1];
            cur += 2;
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

        // Two data bytes: the same kinds as the fast path's, from the same table.
        if (const FastStatus fast = fastStatusOf(statusByte); fast.kinds != 0) {
            if (end - p < 3) truncated();
            const std::uint8_t p1 = p[1];
            const std::uint8_t p2 = p[2];
            state.notesPlayed += fast.noteOn;
            // A note-on of velocity 0 ends a note.
            put(ev++, delta, absolute,
                (p2 == 0 ? fast.kindsIfZero : fast.kinds) | dataBytes(p1, p2));
            cur = p + 3;
            return;
        }
        if (status == 0xC0 || status == 0xD0) {
            if (end - p < 2) truncated();
            const std::uint8_t p1 = p[1];
            put(ev++, delta, absolute,
                kinds(status == 0xC0 ? MidiChannelEvent::Program_Change
                                     : MidiChannelEvent::Channel_Aftertouch,
                      channel) |
                    dataBytes(p1, 0));
            if (status == 0xC0)
                (channel == 9 ? track.drumPrograms : track.programs).addDistinct(p1);
            cur = p + 2;
            return;
        }
        // F0 system-exclusive, FF meta.
        *ev = BinaryContentEvent();
        ev->sampleTime = delta;
        ev->deltaTime = delta;
        ev->deltaTimeFromStart = absolute;
        const auto at = static_cast<std::size_t>(p - d);
        const std::size_t next = status == 0xF0 ? systemExclusive(at) : meta(at, *ev);
        // A skipped meta event may claim data past the end: the track just ends.
        cur = next >= n ? end : d + next;
        ++ev;
    }

    // System-exclusive data is skipped up to and including the next F7; nothing is recorded.
    [[gnu::noinline]] std::size_t systemExclusive(std::size_t p) const {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(d + p, 0xF7, n - p));
        if (!end) truncated();
        return static_cast<std::size_t>(end - d) + 1;
    }

    // The len bytes at from, which must be in the buffer.
    const std::uint8_t* bytes(std::size_t from, std::size_t len) const {
        if (from > n || n - from < len) truncated();
        return d + from;
    }

    std::size_t meta(std::size_t p, BinaryContentEvent& ev) {
        const std::uint8_t type = at(p + 1);
        const std::uint8_t length = at(p + 2);
        const std::size_t dataAt = p + 3;
        std::size_t next = dataAt + length;
        // The event keeps the data bytes its slots are built from (Parameters).
        const auto keep = [&](const std::uint8_t* bytes, std::size_t count) {
            ev.metaData_ = metaData.add(length, bytes, count);
        };
        switch (type) {
        case 0x01:
        case 0x02:
        case 0x03:
            ev.midiMetaEvent = type == 0x01   ? MidiMetaEvent::Text_Event
                               : type == 0x02 ? MidiMetaEvent::Copyright_Notice
                                              : MidiMetaEvent::Sequence_Or_Track_Name;
            ev.parameter1 = length;
            keep(bytes(dataAt, length), length);
            if (type == 0x03) decodeText(d + dataAt, length, track.trackName);
            break;
        case 0x04:
        case 0x05:
        case 0x06:
        case 0x07:
            ev.midiMetaEvent = type == 0x04   ? MidiMetaEvent::Instrument_Name
                               : type == 0x05 ? MidiMetaEvent::Lyric_Text
                               : type == 0x06 ? MidiMetaEvent::Marker_Text
                                              : MidiMetaEvent::Cue_Point;
            keep(bytes(dataAt, length), length);
            if (type == 0x05) decodeText(d + dataAt, length, track.lyricText);
            if (type == 0x06) decodeText(d + dataAt, length, track.markerText);
            break;
        case 0x20: { // one data byte, whatever the length says
            ev.midiMetaEvent = MidiMetaEvent::Midi_Channel_Prefix_Assignment;
            ev.parameter1 = length;
            const std::uint8_t prefix = at(dataAt);
            keep(&prefix, 1);
            next = p + 4;
            break;
        }
        case 0x51: { // three data bytes, whatever the length says
            ev.midiMetaEvent = MidiMetaEvent::Tempo;
            const std::uint8_t tempo[3] = {at(dataAt), at(dataAt + 1), at(dataAt + 2)};
            keep(tempo, 3);
            next = p + 6;
            break;
        }
        case 0x54:
        case 0x58:
        case 0x59: { // up to four data bytes; none records nothing
            ev.midiMetaEvent = type == 0x54   ? MidiMetaEvent::Smpte_Offset
                               : type == 0x58 ? MidiMetaEvent::Time_Signature
                                              : MidiMetaEvent::Key_Signature;
            const std::size_t k = std::min<std::size_t>(length, 4);
            std::uint8_t fields[4];
            for (std::size_t j = 0; j < k; ++j)
                fields[j] = at(dataAt + j);
            if (k > 0) keep(fields, k);
            break;
        }
        case 0x7F:
            ev.midiMetaEvent = MidiMetaEvent::Sequencer_Specific_Event;
            keep(bytes(dataAt, length), length);
            break;
        // The kinds that record nothing.
        case 0x00:
            ev.midiMetaEvent = MidiMetaEvent::Sequence_Number;
            break;
        case 0x2F:
            ev.midiMetaEvent = MidiMetaEvent::End_of_Track;
            next = p + 3;
            break;
        default: // a meta type this reader does not know: skipped by its length
            break;
        }
        return next;
    }
};

// ---- Loading the stream: header and track chunks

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

    // The chunk headers are read first, for the room the events can take (one block for all
    // tracks); then the tracks are read. A chunk header that cannot be read ends the first walk;
    // its error comes after the tracks before it are read, as reading chunk by chunk would.
    struct Chunk {
        std::size_t at;        // where the chunk's bytes start
        std::size_t available; // bytes of the chunk in the file
        std::size_t length;    // bytes the chunk declares, bounded (see below)
    };
    std::vector<Chunk> chunks;
    chunks.reserve(std::min<std::size_t>(static_cast<std::size_t>(trackCount), (size - 14) / 8));
    const char* chunkError = nullptr;
    std::size_t eventRoom = 0; // bytes: every event takes at least two bytes of its chunk
    for (std::size_t pos = 14; chunks.size() < static_cast<std::size_t>(trackCount);) {
        if (size - pos < 4 || std::memcmp(d + pos, "MTrk", 4) != 0) {
            chunkError = "Invalid track!";
            break;
        }
        pos += 4;
        if (size - pos < 4) {
            chunkError = "The track length ends before 4 bytes";
            break;
        }
        const auto declared = static_cast<std::int32_t>(readU32(d + pos));
        pos += 4;
        if (declared < 0) {
            chunkError = "Negative track length";
            break;
        }
        const auto length = static_cast<std::size_t>(declared);
        const std::size_t available = std::min(length, size - pos);
        // When the file ends inside the chunk the missing bytes read as zeros, up to a bound.
        const std::size_t bounded = available + std::min(length - available, kMaxMissingTrackBytes);
        chunks.push_back({pos, available, bounded});
        eventRoom += (bounded / 2 + 1) * sizeof(BinaryContentEvent) + 64; // 64: alignment
        pos += available;
    }
    std::shared_ptr<detail::EventArena> arena;
    if (eventRoom) arena = std::make_shared<detail::EventArena>(eventRoom);
    const detail::EventAllocator<BinaryContentEvent> fromArena(arena);
    tracks.reserve(chunks.size());

    std::vector<std::uint8_t> padded;
    for (const Chunk& c : chunks) {
        std::span<const std::uint8_t> buffer = data.subspan(c.at, c.available);
        const std::uint8_t* readable = d + size;
        if (c.available < c.length) { // only the last chunk the file holds
            padded.assign(c.length, 0);
            std::copy(buffer.begin(), buffer.end(), padded.begin());
            buffer = padded;
            readable = padded.data() + padded.size();
        }
        // The track's event list takes its room from the file's block.
        BinaryContentTrack& track = tracks.emplace_back(EventList(fromArena));
        TrackReader(buffer, readable, track, metaData_).run();
    }
    if (chunkError) throw MidiFormatError(chunkError);
}

// ---- The combined track and event queries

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
            combined.programs.addDistinct(p);
        for (std::uint8_t p : track.drumPrograms)
            combined.drumPrograms.addDistinct(p);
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
