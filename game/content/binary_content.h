// The song content reader: a Standard MIDI File, read from bytes into a header, one event list
// per track and, on request, one combined track that holds the events of all tracks in time order.
//
// The reader takes the header as 6 bytes, meta-event lengths as one byte, skips system-exclusive
// data by scanning for F7, and accepts no chunk other than "MTrk" after the header. Every format
// error ends the construction with MidiLoadError ("Midi Failed to Load!"), whose nested
// exception is the MidiFormatError that caused it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace Kestrune::Synth::BinaryContent {

// The static holder of the reader's four enumerations.
class BinaryContentHelper {
public:
    enum class MidiTimeFormat : std::int32_t { TicksPerBeat = 0, FamesPerSecond = 1 };

    enum class MidiFormat : std::int32_t { SingleTrack = 0, MultiTrack = 1, MultiSong = 2 };

    // The event kinds are stored in one byte each, which keeps an event at 32 bytes.
    enum class MidiChannelEvent : std::uint8_t {
        None = 0,
        Note_On = 1,
        Note_Off = 2,
        Note_Aftertouch = 3,
        Controller = 4,
        Program_Change = 5,
        Channel_Aftertouch = 6,
        Pitch_Bend = 7,
        Unknown = 8,
    };

    enum class MidiMetaEvent : std::uint8_t {
        None = 0,
        Sequence_Number = 1,
        Text_Event = 2,
        Copyright_Notice = 3,
        Sequence_Or_Track_Name = 4,
        Instrument_Name = 5,
        Lyric_Text = 6,
        Marker_Text = 7,
        Cue_Point = 8,
        Midi_Channel_Prefix_Assignment = 9,
        End_of_Track = 10,
        Tempo = 11,
        Smpte_Offset = 12,
        Time_Signature = 13,
        Key_Signature = 14,
        Sequencer_Specific_Event = 15,
        Unknown = 16,
    };

    BinaryContentHelper() = delete;
};

using MidiTimeFormat = BinaryContentHelper::MidiTimeFormat;
using MidiFormat = BinaryContentHelper::MidiFormat;
using MidiChannelEvent = BinaryContentHelper::MidiChannelEvent;
using MidiMetaEvent = BinaryContentHelper::MidiMetaEvent;

// The cause of a failed load: one format error of the file.
class MidiFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The one error a load ends with. what() is "Midi Failed to Load!"; the failure that caused it is
// the nested exception (std::rethrow_if_nested), and cause() gives its message.
class MidiLoadError : public std::runtime_error, public std::nested_exception {
public:
    // Must be constructed inside the handler of the cause, so the cause is captured.
    explicit MidiLoadError(std::string cause);
    const std::string& cause() const { return cause_; }

private:
    std::string cause_;
};

// One parameter slot of an event: nothing, a byte, a 32-bit unsigned number, a double, a text or
// a byte array.
using Parameter = std::variant<std::monostate, std::uint8_t, std::uint32_t, double, std::string,
                               std::vector<std::uint8_t>>;
using ParameterArray = std::array<Parameter, 5>;

namespace detail {

// Event storage: large lists are backed by transparent huge pages where the system offers them,
// which saves most of the page faults of a large file's millions of events.
void* allocateEventStorage(std::size_t bytes);
void releaseEventStorage(void* p, std::size_t bytes) noexcept;

template <class T> struct EventAllocator {
    using value_type = T;
    EventAllocator() = default;
    template <class U> EventAllocator(const EventAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateEventStorage(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { releaseEventStorage(p, n * sizeof(T)); }
    template <class U> bool operator==(const EventAllocator<U>&) const noexcept { return true; }
    // A list grown without arguments leaves its new events unset: the reader sizes a list for
    // the most events a track can hold and fills only those it reads.
    template <class U> void construct(U* p) {
        ::new (static_cast<void*>(p)) U(typename U::Unset{});
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

} // namespace detail

// One event. Events belong to the file that read them: a meta event's stored slots live in that
// file, so read an event (or a copy of it) only while its file lives.
class BinaryContentEvent {
public:
    std::uint32_t sampleTime;         // ticks; the delta as read, rewritten by CombineTracks
    std::uint32_t deltaTime;          // ticks; the delta as read, never changed
    std::uint64_t deltaTimeFromStart; // ticks from the start of the event's own track
    MidiMetaEvent midiMetaEvent;
    MidiChannelEvent midiChannelEvent;
    std::uint8_t parameter1;
    std::uint8_t parameter2;
    std::uint8_t channel;

    // Both kinds None, every field 0, five empty parameter slots.
    BinaryContentEvent()
        : sampleTime(0), deltaTime(0), deltaTimeFromStart(0), midiMetaEvent(MidiMetaEvent::None),
          midiChannelEvent(MidiChannelEvent::None), parameter1(0), parameter2(0), channel(0),
          metaParameters_(nullptr) {}

    // The five parameter slots. A channel event's slots follow from its kind, channel and
    // parameters, so they are built on request; a meta event's slots are stored with it. This
    // keeps an event small: a large file holds millions of them.
    ParameterArray Parameters() const;

    // True for everything but meta events (so also for system-exclusive events).
    bool isChannelEvent() const { return midiMetaEvent == MidiMetaEvent::None; }

private:
    friend class BinaryContentFile;
    template <class> friend struct detail::EventAllocator;
    struct Unset {};
    explicit BinaryContentEvent(Unset) {} // every field left for the reader to write
    // The stored slots of a meta event, owned by the file that read it; null for other events.
    const ParameterArray* metaParameters_;
};

using EventList = std::vector<BinaryContentEvent, detail::EventAllocator<BinaryContentEvent>>;
static_assert(sizeof(BinaryContentEvent) == 32, "events are kept small: files hold millions");
static_assert(std::is_trivially_destructible_v<BinaryContentEvent>);

class BinaryContentTrack {
public:
    std::uint32_t notesPlayed = 0;          // note-on status events, velocity 0 included
    std::uint64_t totalTime = 0;            // ticks; sum of the events' sampleTime when added
    std::vector<std::uint8_t> programs;     // distinct programs off channel 9, first-use order
    std::vector<std::uint8_t> drumPrograms; // the same for channel 9
    EventList midiEvents;
    std::string trackName;
    std::string lyricText;
    std::string markerText;
};

class BinaryContentHeader {
public:
    int deltaTicksPerQuarterNote = 0;
    BinaryContentHelper::MidiFormat MidiFormat = BinaryContentHelper::MidiFormat::SingleTrack;
    // Recorded only: nothing converts SMPTE timing.
    BinaryContentHelper::MidiTimeFormat TimeFormat =
        BinaryContentHelper::MidiTimeFormat::TicksPerBeat;

    // Sets MidiFormat for 0, 1 or 2; leaves it unchanged otherwise.
    void setMidiFormat(int format);
};

class BinaryContentFile {
public:
    // The most zero bytes a track chunk is padded with when the file ends before the length the
    // chunk declares. The padding keeps files whose last length is overstated readable (zeros
    // after a complete event read as empty events), while a length that claims far more than the
    // file holds cannot make the reader allocate or walk more than this beyond the real bytes.
    // A multiple of 6: zeros read as 3-byte events (meta and most channel statuses) or 2-byte
    // events (program change, channel aftertouch), so the bound never cuts one of them in half.
    static constexpr std::size_t kMaxMissingTrackBytes = 6 * 10922;

    // Reads the whole file. Throws MidiLoadError on any format error.
    explicit BinaryContentFile(std::span<const std::uint8_t> byteArray);
    // Events point into the file's own storage: a file moves, but is never copied.
    BinaryContentFile(const BinaryContentFile&) = delete;
    BinaryContentFile& operator=(const BinaryContentFile&) = delete;
    BinaryContentFile(BinaryContentFile&&) noexcept = default;
    BinaryContentFile& operator=(BinaryContentFile&&) noexcept = default;

    std::uint32_t BPM = 120;     // beats per minute, set by the note generator
    std::uint32_t MPQN = 500000; // microseconds per quarter note
    BinaryContentHeader mheader;
    std::vector<BinaryContentTrack> tracks;
    std::optional<BinaryContentTrack> combinedTrack; // built once by CombineTracks

    const BinaryContentHeader& MidiHeader() const { return mheader; }

    std::uint32_t MicroSecondsPerQuarterNote() const { return MPQN; }
    // BPM = 60000000 / v (0 when v is 0), then MPQN = v.
    void MicroSecondsPerQuarterNote(std::uint32_t v);

    // The combined track, built on first use; nullptr with fewer than two tracks.
    const BinaryContentTrack* CombinedTrack();

    // Builds the combined track: all events ordered by absolute tick (track order, then event
    // order, within one tick), each event's sampleTime rewritten to the ticks since the event
    // before it, in the combined track and in its own track. Does nothing with fewer than two
    // tracks. Runs its work once per file.
    void CombineTracks();

    // The events of exactly these two kinds, from the tracks in order when there is no combined
    // track or isRequireOriginal is set, else from the combined track. They stay the file's own.
    std::vector<const BinaryContentEvent*> getAllMidiEventsofType(MidiChannelEvent eventChannelType,
                                                                  MidiMetaEvent eventMetaType,
                                                                  bool isRequireOriginal) const;

private:
    struct TrackReader;
    void loadStream(std::span<const std::uint8_t> data);
    std::deque<ParameterArray> metaSlots_; // stable addresses, even when the file moves
    static std::uint32_t ReadDeltaTime(std::span<const std::uint8_t> data, std::size_t currentIndex,
                                       std::uint16_t& numOfBytes);
    static std::uint8_t GetChannel(std::uint8_t statusbyte) { return statusbyte & 0x0F; }
};

} // namespace Kestrune::Synth::BinaryContent
