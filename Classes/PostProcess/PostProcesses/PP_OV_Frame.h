#pragma once
// A photo frame: builds a new picture holding the prepared picture and a border assembled from
// eight bundle pieces (four corners, four edges tiled with soft seams), around the picture or,
// for the Grunge&Analog frames, laid over its edges.
#include "PostProcess/PostProcess.h"
#include <memory>

struct FrameEntry;

class PP_OV_Frame : public PostProcess {
public:
    using PostProcess::PostProcess;

    void setup_name(const QString& name, const QString& category, int64_t gallery_index, int64_t frame_index,
                    bool image_under_frame, bool simple_frame, float scale);

    QString get_name() override { return m_name; }
    QString get_categorie() override { return m_category; }
    QString name() const { return m_name; }
    void setName(const QString& n) { m_name = n; }
    QString category() const { return m_category; }
    void setCategory(const QString& c) { m_category = c; }
    int64_t gal_idx() const { return m_gal_idx; }
    void setGal_idx(int64_t g) { m_gal_idx = g; }
    int64_t frame_idx() const { return m_frame_idx; }
    void setFrame_idx(int64_t f) { m_frame_idx = f; }
    bool imageUnderFrame() const { return m_image_under_frame; }
    bool simpleFrame() const { return m_simple_frame; }
    float scale() const { return m_scale; }

    bool isFrame() override { return true; }
    bool has_custom_process_function() override { return true; }
    bool preview_needs_frame() override { return true; }
    bool preview_view_needs_frame() override { return false; }
    PostProcessParameter* param_1() override;
    QString custom_preview_file() override;
    bool has_custom_preview_file() override;
    void setPreviewImage(const ImagePtr& image) override;

    // "f{frame}_g{gallery}_{suffix}".
    QString pieceName(const QString& suffix) const;
    // The piece of that name as jpg, else png; nothing when neither exists.
    ImagePtr load_image(const QString& suffix) const;
    // makeGradientedImage of the piece load_image reads.
    ImagePtr gradientedPiece(const QString& suffix, int sideLRUD, int gradientWidth, int sideSize) const;
    // A part of a piece with a band faded to transparent: side 0 left, 1 right, 2 up, 3 down.
    static ImagePtr makeGradientedImage(const ImagePtr& image, int sideLRUD, int gradientWidth, int sideSize);
    ImagePtr custom_process_function() override;

    static float get_scaled_rect_in_w(float in_w, float in_h, float max_w, float max_h);
    static ImagePtr scaleImge(const ImagePtr& image, QSizeF size);

private:
    void report(long percent);

    QString m_name;
    QString m_category;
    int64_t m_frame_idx = 0;
    QString m_checkedPreviewName;
    bool m_hasPreviewFile = false;
    int64_t m_gal_idx = 0;
    bool m_image_under_frame = false;
    bool m_simple_frame = false;
    float m_scale = 1;
};

// Makes the frame of a row with the catalogue index given.
std::unique_ptr<PostProcess> makeFrame(const FrameEntry& row, int index);
