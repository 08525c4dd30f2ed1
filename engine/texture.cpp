// Image decoding and PNG encoding through stb_image / stb_image_write (Debian's libstb).
#include "engine/texture.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace engine {
namespace {

// stb keeps its failure reason in a global: one decode or encode at a time.
std::mutex& stbMutex() {
    static std::mutex m;
    return m;
}

void setError(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// stb's write callback: it may hand over the PNG in several pieces, so each is appended to the
// vector passed as `context`.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

} // namespace

// Negative sizes count as 0. `width_` and `height_` are declared before `pixels_`, so they are
// already set when the buffer is sized: 2 x 3 gives 24 bytes.
Texture2D::Texture2D(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0) {}

std::shared_ptr<Texture2D> Texture2D::decode(std::span<const std::uint8_t> bytes,
                                             std::string* error) {
    auto texture = std::make_shared<Texture2D>(0, 0);
    if (!texture->loadImage(bytes, error)) return nullptr;
    return texture;
}

bool Texture2D::loadImage(std::span<const std::uint8_t> bytes, std::string* error) {
    if (bytes.empty()) {
        setError(error, "Image data is empty");
        return false;
    }
    // stb takes the length as an int, so a larger size would not survive the cast below.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        setError(error, "Image data is too large");
        return false;
    }
    const int len = static_cast<int>(bytes.size());
    std::lock_guard lock(stbMutex());
    int w = 0, h = 0, channels = 0;
    // Reads only the header, so the size limits are applied before memory for the pixels is
    // allocated.
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) {
        setError(error, std::string("Not a readable image: ") + stbi_failure_reason());
        return false;
    }
    // Both limits matter: 16384 x 16384 passes the side check but is 268435456 pixels, over the
    // 67108864 allowed, while 8192 x 8192 just fits. The product is taken in 64 bits so it cannot
    // overflow.
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide ||
        static_cast<std::int64_t>(w) * h > kMaxPixels) {
        setError(error, "Image size " + std::to_string(w) + " x " + std::to_string(h) +
                            " is beyond the limit");
        return false;
    }
    // The last argument makes stb deliver four channels whatever the file holds; `channels` still
    // receives the file's own count.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4);
    if (!data) {
        setError(error, std::string("Not a readable image: ") + stbi_failure_reason());
        return false;
    }
    const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    // A painting to come is dropped; one under way on another thread ends first.
    std::unique_lock<std::mutex> painting;
    // Held until the return, so a painting that finishes late cannot replace the decoded pixels.
    if (paint_) painting = std::unique_lock(paint_->mutex);
    if (paint_) paint_->fn = nullptr;
    // Dropping `fn` is not enough: with the flag still set, the next read would enter paintNow and
    // put a zeroed buffer over the image.
    unpainted_.store(false, std::memory_order_release);
    pixels_.assign(data, data + size);
    stbi_image_free(data);
    width_ = w;
    height_ = h;
    // A destroyed texture comes back to life when an image is loaded into it.
    alive_ = true;
    return true;
}

namespace {
// The painted textures not read yet.
std::mutex g_pendingMutex;
// Weak pointers, so waiting to be painted does not keep a texture in memory. Used with
// `g_pendingMutex` held.
std::vector<std::weak_ptr<Texture2D>>& pendingPaints() {
    static std::vector<std::weak_ptr<Texture2D>> pending;
    return pending;
}

// Swapping empties the shared list, so each entry goes to one taker, and the lock is free again
// before any painting starts.
std::vector<std::weak_ptr<Texture2D>> takePending() {
    std::vector<std::weak_ptr<Texture2D>> taken;
    const std::lock_guard lock(g_pendingMutex);
    taken.swap(pendingPaints());
    return taken;
}
} // namespace

std::shared_ptr<Texture2D>
Texture2D::painted(int width, int height, std::function<void(std::vector<std::uint8_t>&)> paint) {
    std::shared_ptr<Texture2D> t(new Texture2D());
    t->width_ = std::max(0, width);
    t->height_ = std::max(0, height);
    t->paint_ = std::make_shared<Paint>();
    t->paint_->fn = std::move(paint);
    // `pixels_` stays empty until the first read; this flag is what sends that read to paintNow.
    t->unpainted_.store(true, std::memory_order_release);
    const std::lock_guard lock(g_pendingMutex);
    auto& pending = pendingPaints();
    // Entries dropped or already painted are cleared at each addition, so the list does not grow
    // with textures that need nothing more.
    std::erase_if(pending, [](const std::weak_ptr<Texture2D>& w) {
        const auto held = w.lock();
        return !held || held->hasPixels();
    });
    pending.push_back(t);
    return t;
}

std::size_t Texture2D::paintPending() {
    // Painting may make other pictures, so the list is taken first.
    std::size_t painted = 0;
    for (const auto& w : takePending())
        if (const auto t = w.lock(); t && !t->hasPixels()) {
            t->paintNow();
            ++painted;
        }
    return painted;
}

// Const because reading pixels triggers it. Callers test the flag without the lock, so it is
// tested again once the mutex is held.
void Texture2D::paintNow() const {
    if (!paint_) return;
    const std::lock_guard lock(paint_->mutex);
    if (hasPixels()) return; // painted by the other thread meanwhile
    // Taken out first: a paint that throws is not tried again on every read.
    auto fn = std::move(paint_->fn);
    paint_->fn = nullptr;
    // `fn` fills a local buffer that is moved into `pixels_` before `done` clears the flag. The
    // release store pairs with the acquire in hasPixels, so another thread that sees the flag
    // cleared also sees the finished pixels.
    std::vector<std::uint8_t> px(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4, 0);
    struct Done {
        const Texture2D& t;
        ~Done() { t.unpainted_.store(false, std::memory_order_release); }
    } done{*this};
    if (fn) fn(px);
    pixels_ = std::move(px);
}

// The list is taken on the constructing thread, so textures made later are not included. `thread_`
// is the last member, so `stop_` and `painted_` are ready before the thread runs.
PaintAhead::PaintAhead()
    : thread_([this, pending = takePending()] {
          for (const auto& w : pending) {
              // Checked between textures only: a painting already begun runs to its end before the
              // destructor's join returns.
              if (stop_.load(std::memory_order_relaxed)) return;
              if (const auto t = w.lock(); t && !t->hasPixels()) {
                  try {
                      t->paintNow();
                  } catch (...) {
                      // left as painted so far: the same as a read that painted it
                  }
                  ++painted_;
              }
          }
      }) {}

PaintAhead::~PaintAhead() {
    stop_.store(true, std::memory_order_relaxed);
    if (thread_.joinable()) thread_.join();
}

// The join makes the plain `painted_` counter readable here. A second call finds nothing to join
// and returns the same count.
std::size_t PaintAhead::wait() {
    if (thread_.joinable()) thread_.join();
    return painted_;
}

std::vector<std::uint8_t> Texture2D::encodeToPng() const {
    std::vector<std::uint8_t> out;
    if (!alive_ || width_ == 0 || height_ == 0) return out;
    // Painted before taking stb's mutex, which is not recursive: a paint function that itself
    // decodes or encodes would otherwise lock it twice on this thread.
    if (!hasPixels()) paintNow();
    std::lock_guard lock(stbMutex());
    // The last argument is the row stride in bytes. On failure, whatever was already appended is
    // discarded.
    if (!stbi_write_png_to_func(appendBytes, &out, width_, height_, 4, pixels_.data(), width_ * 4))
        out.clear();
    return out;
}

void Texture2D::destroy() {
    // Waits for a painting under way on another thread, and stops any to come.
    std::unique_lock<std::mutex> lock;
    if (paint_) lock = std::unique_lock(paint_->mutex);
    alive_ = false;
    if (paint_) paint_->fn = nullptr;
    // Later reads then return the empty buffer instead of painting a new one.
    unpainted_.store(false, std::memory_order_release);
    pixels_.clear();
    pixels_.shrink_to_fit();
}

std::shared_ptr<Sprite> Sprite::create(std::shared_ptr<Texture2D> texture, RectInt rect, Vec2 pivot,
                                       std::string* error) {
    if (!texture || !texture->alive()) {
        setError(error, "Sprite needs a live texture");
        return nullptr;
    }
    // Subtracting from the texture's size avoids the overflow `x + width` could have. With a width
    // of 100 and x = 90, a rect 20 wide fails because 20 > 10.
    const bool inside = rect.x >= 0 && rect.y >= 0 && rect.width > 0 && rect.height > 0 &&
                        rect.width <= texture->width() - rect.x &&
                        rect.height <= texture->height() - rect.y;
    if (!inside) {
        setError(error, "Sprite rect (" + std::to_string(rect.x) + ", " + std::to_string(rect.y) +
                            ", " + std::to_string(rect.width) + ", " + std::to_string(rect.height) +
                            ") is outside the " + std::to_string(texture->width()) + " x " +
                            std::to_string(texture->height()) + " texture");
        return nullptr;
    }
    return std::shared_ptr<Sprite>(new Sprite(std::move(texture), rect, pivot));
}

std::vector<std::uint8_t> Sprite::pixels() const {
    std::vector<std::uint8_t> out;
    if (!alive()) return out;
    // The texture may have been reloaded with another size since.
    if (rect_.width > texture_->width() - rect_.x || rect_.height > texture_->height() - rect_.y)
        return out;
    const auto& src = texture_->pixels();
    const size_t rowBytes = static_cast<size_t>(rect_.width) * 4;
    out.resize(rowBytes * static_cast<size_t>(rect_.height));
    for (int row = 0; row < rect_.height; ++row) {
        // Byte offset of the row's first pixel in the texture: 8 pixels wide with the rect at (2,
        // 1), row 0 starts at (1 * 8 + 2) * 4 = 40.
        const size_t from = (static_cast<size_t>(rect_.y + row) * texture_->width() + rect_.x) * 4;
        std::memcpy(out.data() + static_cast<size_t>(row) * rowBytes, src.data() + from, rowBytes);
    }
    return out;
}

} // namespace engine
