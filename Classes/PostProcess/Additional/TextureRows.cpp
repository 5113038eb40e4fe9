/*
 * Exchanges a texture's rows and columns on several threads; keptTransposed does so in the maker
 * it gives BundleCache, which keeps the copy under a key separate from the plain texture's.
 */
#include "PostProcess/Additional/TextureRows.h"
#include "Foundation/Parallel.h"
#include "PostProcess/Additional/BundleCache.h"
#include <cstring>

namespace texrows {

std::shared_ptr<const Texture> transposedCopy(const Texture& t)
{
    if (isEmpty(&t)) return nullptr;
    Texture* c = tex_create_empty(t.height, t.width, 4);
    if (!c->data) {
        tex_free(c);
        return nullptr;
    }
    // In blocks of 64 × 64 pixels so that both sides stay in the cache.
    const int W = t.width, H = t.height;
    // Each strip of 64 rows of `t` fills its own columns of the copy, so no two threads write the
    // same pixel. 130 rows make (130 + 63) / 64 = 3 strips, the last of 2 rows.
    Parallel::forRanges((H + 63) / 64, 1, [&](int64_t b0, int64_t b1) {
        for (int64_t b = b0; b < b1; ++b)
            for (int x0 = 0; x0 < W; x0 += 64)
                for (int y = int(b) * 64; y < std::min(H, int(b) * 64 + 64); ++y)
                    for (int x = x0; x < std::min(W, x0 + 64); ++x)
                        std::memcpy(c->data + (size_t(x) * size_t(H) + size_t(y)) * 4, t.data + (size_t(y) * size_t(W) + size_t(x)) * 4, 4);
    });
    // The deleter has to be tex_free, as a plain delete would leave the pixel data behind.
    return std::shared_ptr<const Texture>(c, [](const Texture* p) { tex_free(const_cast<Texture*>(p)); });
}

std::shared_ptr<const Texture> keptTransposed(const QString& name)
{
    return BundleCache::get<Texture>(
        QStringLiteral("texture transposed %1").arg(name),
        {{name, QString()}, {name, QStringLiteral("jpg")}, {name, QStringLiteral("png")}},
        [&]() -> std::shared_ptr<const Texture> {
            const std::shared_ptr<const Texture> t = tex_kept_from_file(name);
            return t ? transposedCopy(*t) : nullptr;
        },
        [](const Texture& t) { return size_t(t.width) * size_t(t.height) * 4; });
}

} // namespace texrows
