// ListSongController: the song list screen. The scroll content is as tall as every catalogue
// song's item (child 0 is the fixed header, then the song items, then the privacy-policy item at
// the bottom), but only the items that can be on screen exist: a few more than the view holds,
// recycled as the list scrolls (song s is shown by view s mod the view count, at song s's place),
// so a frame costs the same with ten songs or ten thousand. It previews songs on the menu music
// player, toggles likes, unlocks locked songs through a rewarded video, and starts a run: the
// chosen song is stored as MusicPlay and the run scene loads one second after the loading panel
// shows. The back key quits, or closes the sound options panel when it is open.
//
// Songs being made from files dropped onto the window (song_import.h) show as cards after the
// songs, one row each, above the privacy-policy item; once a song is made the list is built
// again with it as its last song.
//
// Rewarded-video callbacks can arrive after the screen is gone; they hold a weak reference and
// do nothing then.
#pragma once

#include "engine/behaviour.h"
#include "engine/math.h"
#include "engine/object.h"
#include "engine/runtime.h"
#include "game/screens/song_import.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace engine {
class Image;
class Sprite;
class Text;
} // namespace engine

struct Song;

class AudioOptionsPanel;

class ListSongController : public engine::Behaviour {
public:
    // Layout of the scroll content, in user-interface units.
    static constexpr float kContentWidth = 1136;
    static constexpr float kItemHeight = 265;
    static constexpr float kFixedHeight = 862; // header plus privacy-policy item
    static constexpr float kHeaderHeight = 600;
    static constexpr float kPolicyHeight = kFixedHeight - kHeaderHeight;
    static constexpr double kAutoPreviewDelay = 0.3; // seconds after start
    static constexpr double kLoadDelay = 1.0;        // loading panel shown before the run loads
    // Why a song cannot be played, shown under its title: it has no audio (none, or its file
    // is missing), or a file of it is there but does not read.
    static constexpr const char* kTxtNoAudio = "NO AUDIO";
    static constexpr const char* kTxtDamaged = "DAMAGED";
    // How a play button that cannot start its song looks.
    static constexpr engine::Color kDisabledTint{0.42f, 0.44f, 0.48f, 0.8f};
    // The message on the card of a file that cannot be made into a song.
    static constexpr engine::Color kFailedText{1, 0.8f, 0.8f, 1};

    engine::Ref<engine::GameObject> content; // the scroll view's content
    engine::Template itemSong;               // list item template (root carries an ItemSong)
    engine::Template policy;                 // privacy-policy item template (carries a Button)
    engine::Template importCard;             // a song being made (carries a SongImportCard)
    engine::Ref<engine::Text> txtShowNameSong;
    engine::Ref<engine::GameObject> panelLoadding;
    std::array<engine::Ref<engine::Image>, 3> rankUiTop;

    using SpriteRef = std::shared_ptr<const engine::Sprite>;
    SpriteRef spBtnPlay, spBtnRewars;       // play button: free, locked
    SpriteRef spCD, spCdRewars;             // disc: free, locked
    SpriteRef spHeartLike, spHeartNolike;   // like button: liked, not liked
    SpriteRef spBgSongChose, spBgSongVideo; // item background: free, locked
    SpriteRef star;                         // an earned rank star on an item
    SpriteRef starTop, NostarTop;           // header star: earned, not earned
    SpriteRef spCardMaking, spCardFailed;   // import card background: being made, failed

    int indexOldRound = 0; // child position of the highlighted item (song number + 1); 0 = none
    int idSongPlay = 0;    // the song number of the item last tapped
    std::string fileBin;   // content file loaded at start (base name)
    engine::Ref<AudioOptionsPanel> audioOptions; // the gear button's panel (none: no panel)
    std::string bitOut; // the loader's bitMusic as it was when the load started

    // The privacy-policy page the game ships (a local file, beside the catalogue), as a
    // file: address.
    static std::string ShippedPrivacyPolicyUrl();
    std::string privacyPolicyUrl = ShippedPrivacyPolicyUrl();

    // The item view showing `song` now, or none while the song is scrolled out of reach.
    engine::GameObject* ItemOfSong(int song) const;
    // The songs the item views show now: first and last (last < first when there are none).
    int FirstShownSong() const { return firstShown_; }
    int LastShownSong() const;
    // The cards of songs being made, in the importer's order.
    const std::vector<engine::Ref<engine::GameObject>>& ImportCards() const { return cards_; }

    // ---- bound to controls
    void btnCenterClick();
    void PrivatePolicy();
    void btnPlayMusicClick(engine::GameObject& item);
    void btnLikeClick(engine::GameObject& item);
    void btnPlayClick(engine::GameObject& item);

    // ---- steps
    void loadSong();
    void setInfoItemSong(engine::GameObject& item);
    void changeSizeScroll();
    void playGame();
    void activeSong();
    void OnCompleteVideoAds();
    void onCompleteFailed();

protected:
    void start() override;
    void update() override;

private:
    engine::Routine PreviewChosenSong();
    engine::Routine LoadRunScene();
    void ShowHeaderStars(int idsong);
    void BindItem(engine::GameObject& item);
    // Previews a song: the music, the title, the header stars and the highlight of its item.
    void PreviewSong(int song);
    // Shows the highlight and the spinning disc on an item when its song is the previewed one.
    void ShowHighlight(engine::GameObject& item);
    // Moves the item views to the songs around the scroll position (rebinding the ones whose
    // song changed) and places them.
    void ShowSongsInView();
    int SongCount() const;
    // Follows the importer: rebuilds the list when made songs joined the catalogue, and keeps
    // one card per song still being made (or failed), filled with its state.
    void ShowImports();
    void FillImportCard(engine::GameObject& card, const SongImporter::Job& job);

    std::vector<engine::Ref<engine::GameObject>> views_; // item views, content children 1 ...
    std::vector<engine::Ref<engine::GameObject>> cards_; // import cards, after the songs
    engine::Ref<engine::GameObject> policy_;             // the privacy-policy item
    std::uint64_t importsSeen_ = 0;                      // the importer's catalogue version shown
    int firstShown_ = 0;
    std::uint64_t damageSeen_ = 0; // the catalogue's damage marks shown
    SpriteRef emptyStar_;          // a view's star before a rank fills it (from the item template)
};
