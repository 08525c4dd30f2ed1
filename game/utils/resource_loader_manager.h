// ResourceLoaderManager: turns downloads into textures and sprites, keeps them in memory by URL,
// keeps a file cache of images in the persistent data folder, and frees what it holds on request.
//
//   ResourceLoaderManager::Instance()->DownloadSpriteDefault(url, [](auto sprite) { ... }, true);
//
// Maps, keyed by URL: completed requests without error, textures, sprites, and the sprite
// callbacks of downloads in progress. They only grow until a freeing operation runs.
//
// Image cache: one PNG file per image, named by the last part of its URL (after the last "/",
// "\" or ","), with ".png" appended when the name does not contain ".png" (so "." and ".."
// become plain names too). The URL is outside input, so a name that is not one plain file name
// (a separator or control character, more than 200 bytes) is replaced by its MD5 + ".png": a
// cache file is always directly inside the persistent data folder. Its file URL is "file://" +
// its path.
//
// Differences from a plain reading of the download flow, for soundness:
// - a download that finishes without error but is not an image counts as failed (no texture of
//   none is stored or handed out);
// - a stored request or texture whose texture is gone is dropped and downloaded again;
// - a sprite download that fails releases its URL, so a later request for it can try again, and
//   requests made while one is pending are served when it ends.
//
// Frame thread only. Lives from first use to the end of the program.
#pragma once

#include "engine/texture.h"
#include "game/utils/singleton.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class WebRequest;
}

namespace Kestrune::Utils {

class ResourceLoaderManager : public Singleton<ResourceLoaderManager> {
public:
    using Request = std::shared_ptr<engine::WebRequest>;
    using TexturePtr = std::shared_ptr<engine::Texture2D>;
    using SpritePtr = std::shared_ptr<engine::Sprite>;
    using TextureCallback = std::function<void(TexturePtr)>;
    using SpriteCallback = std::function<void(SpritePtr)>;
    using ErrorCallback = std::function<void()>;

    // ---- completed requests
    std::map<std::string, Request>& GetLoader() { return dicResourceLoader; }
    // The stored request for `url` if it has no error; otherwise none.
    Request GetWWW(const std::string& url) const;
    // Stores `w` under `key` when it is given and has no error.
    void AddWWW(const std::string& key, Request w);
    void ClearWWW(const std::string& url);

    // ---- textures and sprites
    // The texture of `url`: from memory, from a stored request, or downloaded (stall limit of 50
    // checks, up to 3 retries inside the download). On failure: with `needRetry`, up to
    // `maxRetry` more downloads (each logging "retry: " + the retries left), then `error`;
    // without, nothing is called.
    void DownLoadTexture(const std::string& url, TextureCallback callback, ErrorCallback error,
                         bool needRetry, int maxRetry, float wait);
    // A square sprite cut from the middle of the image, pivot at its centre.
    void DownloadSprite(const std::string& url, SpriteCallback callback);
    // A sprite of the whole image, pivot at its centre; with `cacheLocal` the image is written
    // to the cache once and read from there on later calls.
    void DownloadSpriteDefault(const std::string& url, SpriteCallback callback, bool cacheLocal);

    // ---- the image cache
    void SaveToLocalCacheFile(const TexturePtr& tex, std::string_view file);
    bool CheckExistCacheFile(std::string_view file) const;
    // "file://" + the cache file path of `file`.
    std::string GetPathFileCache(std::string_view file) const;
    // The cache file path of `file`, always directly inside the persistent data folder.
    static std::string CacheFilePath(std::string_view file);
    // The cache file name of `file` (".png" appended, or the hashed name for an unsafe one).
    static std::string CacheFileName(std::string_view file);
    // The part of a URL after its last "/", "\" or ","; the whole URL when it has none.
    static std::string FileNameOfUrl(std::string_view url);

    // ---- freeing
    // Destroys the texture of `w`, disposes of it and forgets `url` in every map but dicWait.
    void DisposeWWW(const std::string& url, Request w);
    // Destroys a live texture stored under `key` and forgets `key` in the texture and request maps.
    void RemoveTexture(const std::string& key);
    // Disposes of stored sound requests (URLs containing ".mp3"); textures and sprites stay.
    void FreeAudioAndAssetBundle();
    // Destroys every stored request's texture, disposes of the requests, empties the request,
    // texture and sprite maps. dicWait stays.
    void FreeMemory();

    std::map<std::string, Request> dicResourceLoader;
    std::map<std::string, TexturePtr> dicTextureLoader;
    std::map<std::string, SpritePtr> dicSpriteLoader;
    std::map<std::string, std::vector<SpriteCallback>> dicWait;

private:
    // Calls back with the stored sprite under key when it is still alive (true); a stored one
    // whose texture is gone is dropped.
    bool ServeLiveSprite(const std::string& key, const SpriteCallback& callback);
    void OnSpriteTexture(const std::string& url, const TexturePtr& tex);
};

} // namespace Kestrune::Utils
