#pragma once
// Effects described by tables. Each family (the entries the browser shows under one category)
// has one table: per entry its catalogue position, name, category, sliders, whether it only
// modifies colours, whether its centre can be moved, and the path it renders by. The catalogue
// makes its entries from these rows, a class built on TableEffect answers from its row, and the
// tests read the same rows.
#include "PostProcess/PostProcess.h"
#include <memory>
#include <span>
#include <vector>

struct SliderSpec {
    const char* name = nullptr; // none: the entry has no such slider
    double min = 0, max = 0, def = 0;
};

enum class RenderPath : unsigned char {
    Columns, // the column visit on one worker: random draws, state carried from pixel to pixel
    Rows,    // rows in bands on every core: each pixel a function of its place and the preparation
    Own,     // the effect's own function renders the whole picture
};

struct EffectEntry;
// Makes the entry's instance with the catalogue index given and its variant set.
using EffectMaker = std::unique_ptr<PostProcess> (*)(const EffectEntry&, int index);

struct EffectEntry {
    int position;
    const char* name;
    const char* category;
    SliderSpec s1, s2;
    bool colourOnly;
    bool movableCentre;
    RenderPath path;
    EffectMaker make;
    // The variant number sent with set_type (kNoVariant: the class has none), or a blend-mode
    // entry's mode.
    int variant = kNoVariant;
    // The texture of a blend-mode entry.
    const char* resource = nullptr;

    static constexpr int kNoVariant = -1;
    // The row of every variant number of its class that has no row of its own.
    static constexpr int kOtherVariants = -2;
    // The position of a row that is not in the catalogue.
    static constexpr int kNotInCatalogue = -1;
};

struct EffectFamily {
    const char* name;
    std::span<const EffectEntry> entries;
};

// A photo frame: its position, name and gallery (its category), and the pieces it is drawn with.
struct FrameEntry {
    int position;
    const char* name;
    const char* category;
    int gallery, frame;
    bool imageUnderFrame, simpleFrame;
    float scale;
};

// The families of the catalogue's effects.
const std::vector<EffectFamily>& effectFamilies();
// The photo frames of the catalogue, in position order.
std::span<const FrameEntry> frameEntries();
// Rows of variants that no catalogue entry shows (tests and the classes' own variant numbers reach
// them), and of the variant numbers a class answers for with no entry of their own.
std::span<const EffectEntry> offCatalogueEntries();
// The row of the class made by `make` for variant number `type`, or the one row of a class without
// variants, or the class's row for other variant numbers; null when none.
const EffectEntry* findEffectEntry(EffectMaker make, int type);

template <class T>
std::unique_ptr<PostProcess> makeEntry(const EffectEntry& e, int index)
{
    auto effect = std::make_unique<T>(nullptr, index);
    if (e.variant != EffectEntry::kNoVariant) effect->set_type(e.variant);
    return effect;
}

// A class whose name, category, sliders and flags are those of its table row; it adds its formula.
template <class Derived, class Base = PostProcess>
class TableEffect : public Base {
public:
    using Base::Base;
    QString get_name() override { return QString::fromUtf8(entry().name); }
    QString get_categorie() override { return QString::fromUtf8(entry().category); }
    PostProcessParameter* param_1() override { return slider(this->m_param_1, entry().s1); }
    PostProcessParameter* param_2() override { return slider(this->m_param_2, entry().s2); }
    bool this_filter_is_simply_color_modify() override { return entry().colourOnly; }
    bool isCenterSupported() override { return entry().movableCentre; }
    bool is_row_parallel() override { return entry().path == RenderPath::Rows; }
    bool has_custom_process_function() override { return entry().path == RenderPath::Own; }
    void set_type(int type) override
    {
        Base::set_type(type);
        m_entry = find();
    }
    const EffectEntry& entry() const { return m_entry ? *m_entry : kUnknown; }

    // A class whose rows are made by another maker, or keyed by another number than its variant,
    // says so with these two and looks its row up again once its constructor has that number.
    static EffectMaker tableMaker() { return &makeEntry<Derived>; }
    int tableVariant() const { return this->m_type; }

protected:
    void findEntry() { m_entry = find(); }

private:
    static constexpr EffectEntry kUnknown{-1, "Noname", "Uncategorized", {}, {}, false, false, RenderPath::Columns, nullptr};
    const EffectEntry* find() const
    {
        return findEffectEntry(Derived::tableMaker(), static_cast<const Derived*>(this)->tableVariant());
    }
    PostProcessParameter* slider(std::unique_ptr<PostProcessParameter>& slot, const SliderSpec& s)
    {
        return s.name ? this->makeParam(slot, QString::fromUtf8(s.name), s.min, s.max, s.def) : slot.get();
    }
    // Found on the main thread when the effect is made and when its variant is set, never later.
    // While the base is made the derived class is not there yet: the variant is the base's.
    const EffectEntry* m_entry = findEffectEntry(Derived::tableMaker(), this->m_type);
};
