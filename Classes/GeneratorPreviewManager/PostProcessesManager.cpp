#include "GeneratorPreviewManager/PostProcessesManager.h"
#include "Foundation/UserDefaults.h"
#include "GeneratorPreviewManager/PostProcessesCatalogue.h"
#include "PostProcess/PostProcess.h"

PostProcessesManager* PostProcessesManager::sharedPostProcessesManager()
{
    static PostProcessesManager* instance = new PostProcessesManager();
    return instance;
}

PostProcessesManager::PostProcessesManager()
{
    initializePostProcesses();
}

PostProcessesManager::~PostProcessesManager() = default;

// ---------------------------------------------------------------- catalogue

void PostProcessesManager::initializePostProcesses()
{
    _postProcesses.clear();
    m_postProcessesView.clear();
    for (const CatalogueRow& r : catalogueRows()) {
        _postProcesses.push_back(r.make(r.position));
        m_postProcessesView.push_back(_postProcesses.back().get());
    }
    loadFavorites();
}

std::vector<PostProcess*> PostProcessesManager::nonFrameProcesses() const
{
    std::vector<PostProcess*> out;
    out.reserve(20);
    for (PostProcess* e : m_postProcessesView)
        if (!e->isFrame()) out.push_back(e);
    return out;
}

PostProcess* PostProcessesManager::postProcessWithName(const QString& name) const
{
    const qsizetype dot = name.indexOf('.');
    const QString key = dot >= 0 ? name.mid(dot + 1) : name;
    for (PostProcess* e : m_postProcessesView)
        if (e->get_name() == key) return e;
    return nullptr;
}

void PostProcessesManager::loadFavorites()
{
    auto& d = UserDefaults::standard();
    for (PostProcess* e : m_postProcessesView) e->set_fav(d.boolForKey(e->get_name() + "_fav", false));
}
