// The song content reader: a Standard MIDI File, read from bytes into a header, one event list
// per track and, on request, one combined track that holds the events of all tracks in time order.
//
// The reader takes the header as 6 bytes, meta-event lengths as one byte, skips system-exclusive
// data by scanning for F7, and accepts no chunk other than "MTrk" after the header. Every format
// error ends the construction with MidiLoadError ("Midi Failed to Load!"), whose nested
// exception is the MidiFormatError that caused it.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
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

// One block of event storage that the event lists of a file take their room from, so reading a
// file allocates once for all its tracks. The lists that take room from it share it: it lives
// as long as the last of them.
class EventArena {
public:
    explicit EventArena(std::size_t bytes);
    ~EventArena();
    EventArena(const EventArena&) = delete;
    EventArena& operator=(const EventArena&) = delete;

    // Room for bytes (cache-line aligned), or nullptr when the block has no such room left.
    void* take(std::size_t bytes) noexcept;
    bool owns(const void* p) const noexcept;

private:
    std::byte* begin_;
    std::byte* next_;
    std::byte* end_;
};

template <class T> struct EventAllocator {
    using value_type = T;
    // A list keeps its storage's owner when it is moved or swapped; a copy takes heap storage
    // of its own, so it does not keep the file's block alive.
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    std::shared_ptr<EventArena> arena; // none: the heap

    EventAllocator() = default;
    explicit EventAllocator(std::shared_ptr<EventArena> a) noexcept : arena(std::move(a)) {}
    template <class U>
    EventAllocator(const EventAllocator<U>& other) noexcept : arena(other.arena) {}
    EventAllocator select_on_container_copy_construction() const { return {}; }

    T* allocate(std::size_t n) {
        if (arena)
            if (void* p = arena->take(n * sizeof(T))) return static_cast<T*>(p);
        return static_cast<T*>(allocateEventStorage(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (arena && arena->owns(p)) return; // the block is freed as a whole
        releaseEventStorage(p, n * sizeof(T));
    }
    template <class U> bool operator==(const EventAllocator<U>& other) const noexcept {
        return arena == other.arena;
    }
    // A list grown without arguments leaves its new events unset: the reader sizes a list for
    // the most events a track can hold and fills only those it reads.
    template <class U> void construct(U* p) {
        ::new (static_cast<void*>(p)) U(typename U::Unset{});
    }
    template <class U, class... Args> void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};

// The data bytes of a file's meta events, in blocks that never move: an event's pointer to its
// bytes stays valid when the file moves.
class MetaDataStore {
public:
    MetaDataStore() = default;
    MetaDataStore(MetaDataStore&& other) noexcept
        : blocks_(std::move(other.blocks_)), used_(std::exchange(other.used_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    MetaDataStore& operator=(MetaDataStore&& other) noexcept {
        blocks_ = std::move(other.blocks_);
        used_ = std::exchange(other.used_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        return *this;
    }

    // A lasting copy of the length byte followed by the count bytes at bytes.
    const std::uint8_t* add(std::uint8_t length, const std::uint8_t* bytes, std::size_t count) {
        const std::size_t need = count + 1;
        if (capacity_ - used_ < need) grow(need);
        std::uint8_t* const at = blocks_.back().get() + used_;
        at[0] = length;
        std::copy_n(bytes, count, at + 1);
        used_ += need;
        return at;
    }

private:
    void grow(std::size_t need); // a new last block with room for need bytes
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
    std::size_t used_ = 0;     // bytes used in the last block
    std::size_t capacity_ = 0; // bytes in the last block
};

} // namespace detail

// One event. Events belong to the file that read them: a meta event's data bytes live in that
// file, so read an event (or a copy of it) only while its file lives. The reader writes events
// through a mirror of this layout (binary_content.cpp checks the offsets): keep the fields'
// order.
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
          metaData_(nullptr) {}

    // The five parameter slots, built on request: a channel event's from its kind, channel and
    // parameters, a meta event's from its kind and the data bytes its file keeps. This keeps an
    // event small (a large file holds millions of them) and reading cheap.
    ParameterArray Parameters() const;

    // True for everything but meta events (so also for system-exclusive events).
    bool isChannelEvent() const { return midiMetaEvent == MidiMetaEvent::None; }

private:
    friend class BinaryContentFile;
    template <class> friend struct detail::EventAllocator;
    struct Unset {};
    explicit BinaryContentEvent(Unset) {} // every field left for the reader to write
    // A meta event's length byte and the data bytes its slots are built from, owned by the file
    // that read it; null for other events and for meta events without slots.
    const std::uint8_t* metaData_;
};

using EventList = std::vector<BinaryContentEvent, detail::EventAllocator<BinaryContentEvent>>;
static_assert(sizeof(BinaryContentEvent) == 32, "events are kept small: files hold millions");
static_assert(std::is_trivially_destructible_v<BinaryContentEvent>);

// Distinct program numbers in first-use order. A track names a handful, so the first ones are
// held in the list itself and reading a file allocates nothing for them; past that (a track
// can name all 256 byte values) the list moves to the heap.
class ProgramList {
public:
    using value_type = std::uint8_t;
    using const_iterator = const std::uint8_t*;
    using iterator = const_iterator;

    ProgramList() = default;
    ProgramList(const ProgramList& other);
    ProgramList& operator=(const ProgramList& other);
    ProgramList(ProgramList&& other) noexcept;
    ProgramList& operator=(ProgramList&& other) noexcept;
    ~ProgramList() = default;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const std::uint8_t* data() const { return heap_ ? heap_.get() : inline_.data(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size_; }
    std::uint8_t operator[](std::size_t i) const { return data()[i]; }

    // Appends value unless the list holds it already.
    void addDistinct(std::uint8_t value) {
        if (std::find(begin(), end(), value) != end()) return;
        if (!heap_ && size_ < kInline)
            inline_[size_++] = value;
        else
            append(value);
    }

    friend bool operator==(const ProgramList& a, const ProgramList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void append(std::uint8_t value); // onto the heap

    static constexpr std::size_t kInline = 22;
    std::uint16_t size_ = 0;
    std::array<std::uint8_t, kInline> inline_{};
    std::unique_ptr<std::uint8_t[]> heap_; // room for all 256 values, once past kInline
};

class BinaryContentTrack {
public:
    BinaryContentTrack() = default;
    // A track whose event list starts as events (the reader's: room from the file's block).
    explicit BinaryContentTrack(EventList events) : midiEvents(std::move(events)) {}

    std::uint32_t notesPlayed = 0; // note-on status events, velocity 0 included
    std::uint64_t totalTime = 0;   // ticks; sum of the events' sampleTime when added
    ProgramList programs;          // distinct programs off channel 9, first-use order
    ProgramList drumPrograms;      // the same for channel 9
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
    detail::MetaDataStore metaData_;
    static std::uint32_t ReadDeltaTime(std::span<const std::uint8_t> data, std::size_t currentIndex,
                                       std::uint16_t& numOfBytes);
    static std::uint8_t GetChannel(std::uint8_t statusbyte) { return statusbyte & 0x0F; }
};

} // namespace Kestrune::Synth::BinaryContent
