#pragma once
// One effect class behind many browser entries: a texture picture from the bundle mixed into the
// picture by a numbered blend mode (1 to 28), or a cross-processing colour curve (29 to 41).
#include "PostProcess/Additional/ImageEditable.h"
#include "PostProcess/Additional/BundleCache.h"
#include "PostProcess/PostProcess.h"
#include "PostProcess/PostProcesses/EffectTable.h"
#include <array>
#include <memory>
#include <vector>

class PP_ImageFilter;
// Makes a texture blend entry from its table row: the row's texture and blend mode (its variant).
std::unique_ptr<PostProcess> makeImageFilter(const EffectEntry& e, int index);

// Its sliders are those of the first row of its blend mode; its name and category are its own.
class PP_ImageFilter : public TableEffect<PP_ImageFilter> {
public:
    PP_ImageFilter(void* object, const QString& name, const QString& image_name, int blend_mode, int index,
                   const QString& categorie);

    QString get_name() override { return m_name; }
    QString get_categorie() override { return m_categorie; }
    static EffectMaker tableMaker() { return &makeImageFilter; }
    int tableVariant() const { return m_bm; }
    void on_preview_entered() override;
    void on_preview_exit() override;
    void prepare_for_process(const RenderRun& run) override;
    rgb_t process_pixel_x(const RenderRun& run, int x, int y, int pass) override;
    void process_row_y(const RenderRun& run, int y, int pass, int x0, int step, int count, float* r, float* g, float* b) override;
    void process_ended() override;

    int blend_mode() const { return m_bm; }
    QString image_name() const { return m_img_name; }
    // The loaded texture, or nothing between runs.
    const ImageEditable* texture() const { return m_filter.get(); }

    // The pure per-pixel formula: picture colour s, texture colour o and alpha a (mode 22), the
    // picture's mean at the offset sample (mode 7), the two slider values.
    static rgb_t blend(int mode, rgb_t s, rgb_t o, float a, float offsetMean, double p1, double p2);

private:
    void loadTexture();
    void readTexture();
    // The texture lies across the picture: the sampler reads it with x and y exchanged.
    bool textureTransposed() const;
    void findTextureColumns(const RenderRun& run);
    // The bundle files a preview's texture is read from.
    BundleCache::Files textureFiles() const;

    // Shared with the cache of preview-size textures.
    std::shared_ptr<const ImageEditable> m_filter;
    QString m_name;
    QString m_img_name;
    QString m_categorie;
    int32_t m_bm = 0;
    double m_float_param1 = 0;
    double m_float_param2 = 0;
    bool m_in_preview = false;
    // Byte offsets into the texture of the pixels x = 0, step, 2·step, ... of a row (the part that
    // depends on x; −1 where the texture has no pixel), found once a run for the vectorised rows.
    std::vector<int64_t> m_texColumns;
    int m_texStep = 0;
    // The cross-processing curves' red and green values by byte, for this run's contrast.
    std::array<float, 256> m_redCurve{}, m_greenCurve{};
};
