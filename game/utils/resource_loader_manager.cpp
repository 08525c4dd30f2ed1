// ResourceLoaderManager: textures, sprites, the image cache and freeing.
#include "game/utils/resource_loader_manager.h"

#include "engine/log.h"
#include "engine/web_request.h"
#include "game/utils/download_file_util.h"
#include "game/utils/encryption.h"
#include "game/utils/file_utilities.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace Kestrune::Utils {

namespace {

// The download settings of DownLoadTexture: a stall limit of 50 checks, the request stored on
// success, up to 3 retries inside the downloader.
constexpr float kTextureTimeout = 5;
constexpr int kTextureDownloadRetries = 3;
// The limit is checked before ".png" is added, so a plain name can take up to 204 bytes on disk.
constexpr std::size_t kMaxCacheName = 200;

// A shared pointer can outlive the engine texture it refers to, because destroy() leaves the
// pointer set. A null pointer and a destroyed texture therefore count alike as gone.
bool alive(const ResourceLoaderManager::TexturePtr& t) {
    return t && t->alive();
}

// One plain file name: no separator, no control character, not too long for a file system.
bool plainFileName(std::string_view name) {
    if (name.size() > kMaxCacheName) return false;
    // The bytes are read as unsigned so that those of UTF-8 letters (0x80 and up) do not turn
    // negative and fall under the 0x20 test. An empty name passes and becomes ".png" in
    // CacheFileName.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

} // namespace

// ---- completed requests

ResourceLoaderManager::Request ResourceLoaderManager::GetWWW(const std::string& url) const {
    if (url.empty()) return nullptr;
    // The error is tested here as well as in AddWWW because the map is public and can be filled
    // through GetLoader().
    auto it = dicResourceLoader.find(url);
    if (it == dicResourceLoader.end() || !it->second || !it->second->error().empty())
        return nullptr;
    return it->second;
}

void ResourceLoaderManager::AddWWW(const std::string& key, Request w) {
    // A failed request is ignored, so an earlier good one under the same key stays; a good one
    // replaces it.
    if (w && w->error().empty()) dicResourceLoader[key] = std::move(w);
}

void ResourceLoaderManager::ClearWWW(const std::string& url) {
    dicResourceLoader.erase(url);
}

// ---- textures and sprites

void ResourceLoaderManager::DownLoadTexture(const std::string& url, TextureCallback callback,
                                            ErrorCallback error, bool needRetry, int maxRetry,
                                            float wait) {
    // This is the one failure reported through `error` whatever `needRetry` says.
    if (url.empty()) {
        if (error) error();
        return;
    }
    if (auto it = dicTextureLoader.find(url); it != dicTextureLoader.end()) {
        if (alive(it->second)) {
            if (callback) callback(it->second);
            return;
        }
        dicTextureLoader.erase(it); // destroyed meanwhile: fetch it again
    }
    // A finished request may already hold the image, which saves a download. Its texture is also
    // put in the texture map, so the next call ends at the lookup above.
    if (Request stored = GetWWW(url)) {
        if (TexturePtr tex = stored->texture(); alive(tex)) {
            dicTextureLoader[url] = tex;
            if (callback) callback(tex);
            return;
        }
        ClearWWW(url); // not an image, or its texture is gone
    }
    DownloadFileUtil::Instance()->OnDownloadFile(
        url,
        [this, url, callback, error, needRetry, maxRetry, wait](Request r) {
            TexturePtr tex = r && r->error().empty() ? r->texture() : nullptr;
            if (alive(tex)) {
                dicTextureLoader[url] = tex;
                if (callback) callback(tex);
                return;
            }
            // The stored request is dropped only when it is this very one. If it stayed, the retry
            // below would find the same useless body first.
            if (r && GetWWW(url) == r) ClearWWW(url); // a body that is not an image
            if (!needRetry) return;
            // With maxRetry 2 a URL that keeps failing is handed to the downloader three times,
            // with 2, 1 and 0 left, and then `error` runs. With maxRetry 0 the first failure ends
            // it, which is how DownloadSprite gets its release call.
            if (maxRetry <= 0) {
                if (error) error();
                return;
            }
            const int left = maxRetry - 1;
            DownLoadTexture(url, callback, error, needRetry, left, wait);
            engine::logError("retry: " + std::to_string(left));
        },
        nullptr, kTextureTimeout, true, kTextureDownloadRetries, wait);
}

void ResourceLoaderManager::DownloadSprite(const std::string& url, SpriteCallback callback) {
    if (url.empty()) return;
    if (ServeLiveSprite(url, callback)) return;
    // This must be read before dicWait[url] below, which inserts the entry. The entry itself marks
    // a download in progress, so it is made even when no callback was given and its list stays
    // empty.
    const bool pending = dicWait.count(url) != 0;
    std::vector<SpriteCallback>& waiting = dicWait[url];
    // The callback has to be queued before the download starts: a texture already in memory is
    // delivered inside the DownLoadTexture call, and OnSpriteTexture then empties and erases this
    // entry.
    if (callback) waiting.push_back(std::move(callback));
    if (pending) return; // served when the pending download ends
    // The error callback (with no retries left) only releases the URL again.
    DownLoadTexture(
        url, [this, url](TexturePtr tex) { OnSpriteTexture(url, tex); },
        [this, url] { dicWait.erase(url); }, true, 0, 0);
}

bool ResourceLoaderManager::ServeLiveSprite(const std::string& key,
                                            const SpriteCallback& callback) {
    auto it = dicSpriteLoader.find(key);
    if (it == dicSpriteLoader.end()) return false;
    // A sprite can die while it is still in the map, for example when RemoveTexture destroys its
    // texture and leaves the sprite entry. Such an entry is dropped here, on the next request for
    // it.
    if (it->second && it->second->alive()) {
        if (callback) callback(it->second);
        return true;
    }
    dicSpriteLoader.erase(it); // its texture is gone: fetched again
    return false;
}

void ResourceLoaderManager::OnSpriteTexture(const std::string& url, const TexturePtr& tex) {
    if (!tex) return;
    // The largest centred square, each side halved on its own.
    const int side = std::min(tex->width(), tex->height());
    // For a 100x61 image the side is 61, x is 50 - 30 = 20 and y is 30 - 30 = 0. Halving the
    // difference instead would give x = 19. The square stays inside the image for odd and even
    // sizes.
    const engine::RectInt rect{tex->width() / 2 - side / 2, tex->height() / 2 - side / 2, side,
                               side};
    SpritePtr sprite = engine::Sprite::create(tex, rect, {0.5f, 0.5f});
    dicSpriteLoader[url] = sprite;
    // The list is moved out and its entry erased before any callback runs. A callback may ask for
    // the same URL again: it then gets the sprite stored above and cannot change the list being
    // walked.
    std::vector<SpriteCallback> waiting;
    if (auto it = dicWait.find(url); it != dicWait.end()) {
        waiting = std::move(it->second);
        dicWait.erase(it);
    }
    for (const SpriteCallback& cb : waiting)
        cb(sprite);
}

void ResourceLoaderManager::DownloadSpriteDefault(const std::string& url, SpriteCallback callback,
                                                  bool cacheLocal) {
    const std::string file = FileNameOfUrl(url);
    if (url.empty()) return;
    std::string source = url;
    bool isLocal = false;
    // A cached image is loaded through its file URL, which also becomes its key in the maps. The
    // first call stores the sprite under the web URL; once the file exists, later calls look under
    // the file URL and load from there.
    if (cacheLocal && CheckExistCacheFile(file)) {
        source = GetPathFileCache(file);
        isLocal = true;
    }
    if (ServeLiveSprite(source, callback)) return;
    DownLoadTexture(
        source,
        [this, source, file, callback, cacheLocal, isLocal](TexturePtr tex) {
            if (!tex) return;
            SpritePtr sprite =
                engine::Sprite::create(tex, {0, 0, tex->width(), tex->height()}, {0.5f, 0.5f});
            dicSpriteLoader[source] = sprite;
            // An image that came from the cache is not written back to it. A failed save is only
            // logged, so the caller still gets its sprite.
            if (cacheLocal && !isLocal) {
                try {
                    SaveToLocalCacheFile(tex, file);
                } catch (const std::exception& e) {
                    engine::logError(std::string("Save Cache File Exception:") + e.what());
                }
            }
            if (callback) callback(sprite);
        },
        nullptr, false, 0, 0);
}

// ---- the image cache

std::string ResourceLoaderManager::FileNameOfUrl(std::string_view url) {
    // "img/a,b.png" gives "b.png", and a URL ending in "/" gives an empty name. A query stays part
    // of the name.
    const std::size_t cut = url.find_last_of("/\\,");
    return std::string(cut == std::string_view::npos ? url : url.substr(cut + 1));
}

std::string ResourceLoaderManager::CacheFileName(std::string_view file) {
    if (!plainFileName(file)) return Encryption::GetMD5Hash(file) + ".png";
    std::string name(file);
    // The text is searched for anywhere, not just at the end: "pic.png?v=2" is kept as it is,
    // while "pic.jpg" becomes "pic.jpg.png".
    if (name.find(".png") == std::string::npos) name += ".png";
    return name;
}

std::string ResourceLoaderManager::CacheFilePath(std::string_view file) {
    return FileUtilities::GetWritablePath(CacheFileName(file));
}

void ResourceLoaderManager::SaveToLocalCacheFile(const TexturePtr& tex, std::string_view file) {
    if (!alive(tex)) return;
    const std::vector<std::uint8_t> png = tex->encodeToPng();
    FileUtilities::SaveFile(png, CacheFilePath(file), true);
}

bool ResourceLoaderManager::CheckExistCacheFile(std::string_view file) const {
    try {
        // A folder of that name does not count as a cached image.
        return std::filesystem::is_regular_file(CacheFilePath(file));
    } catch (const std::invalid_argument&) {
        return false; // a link in the data folder that leads out of it is no cache file
    }
}

std::string ResourceLoaderManager::GetPathFileCache(std::string_view file) const {
    return "file://" + CacheFilePath(file);
}

// ---- freeing

void ResourceLoaderManager::DisposeWWW(const std::string& url, Request w) {
    if (!w) return;
    try {
        // The texture is looked up by `url`, so it must be destroyed before the entries are erased
        // below.
        if (auto it = dicTextureLoader.find(url); it != dicTextureLoader.end() && it->second)
            it->second->destroy();
        w->dispose();
        dicSpriteLoader.erase(url);
        dicTextureLoader.erase(url);
        dicResourceLoader.erase(url);
    } catch (const std::exception& e) {
        engine::logError("Unload Resource Exception:" + url + e.what());
    }
}

void ResourceLoaderManager::RemoveTexture(const std::string& key) {
    try {
        auto it = dicTextureLoader.find(key);
        // A texture that is already gone leaves both maps untouched; DownLoadTexture drops such an
        // entry when the URL is next asked for.
        if (it == dicTextureLoader.end() || !alive(it->second)) return;
        it->second->destroy();
        dicTextureLoader.erase(it);
        dicResourceLoader.erase(key);
    } catch (const std::exception&) {
        engine::logError("Unload Resource Not Find");
    }
}

void ResourceLoaderManager::FreeAudioAndAssetBundle() {
    try {
        // The URLs are collected first because erasing an entry inside the loop would invalidate
        // the iterator the loop stands on.
        std::vector<std::string> freed;
        for (auto& [url, w] : dicResourceLoader) {
            if (!w || !w->error().empty()) continue;
            // Resource bundles are not modelled; sound requests are known by their ".mp3" URL.
            if (url.find(".mp3") != std::string::npos) {
                w->dispose();
                freed.push_back(url);
            }
        }
        for (const auto& url : freed)
            dicResourceLoader.erase(url);
    } catch (const std::exception& e) {
        engine::logError(std::string("Unload Resource Exception:") + e.what());
    }
}

void ResourceLoaderManager::FreeMemory() {
    try {
        for (auto& [url, w] : dicResourceLoader) {
            if (!w) continue;
            // Only textures whose URL also has a stored request are destroyed here. The others
            // merely lose the map's reference when the maps are cleared.
            if (auto it = dicTextureLoader.find(url); it != dicTextureLoader.end() && it->second)
                it->second->destroy();
            w->dispose();
        }
    } catch (const std::exception& e) {
        engine::logError(std::string("Unload Resource Exception:") + e.what());
    }
    // The maps are cleared outside the try block, so they end up empty even when a destroy or
    // dispose call throws halfway.
    dicSpriteLoader.clear();
    dicTextureLoader.clear();
    dicResourceLoader.clear();
}

} // namespace Kestrune::Utils
