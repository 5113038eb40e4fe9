#pragma once
// The one render service: the effect catalogue, render requests on a worker thread, delivery
// through the mask and the chosen frame, progress, the thumbnail queue and preset chains.
#include <QString>
#include <memory>
#include <vector>

class PostProcess;

class PostProcessesManager {
public:
    static PostProcessesManager* sharedPostProcessesManager();

    // Builds the catalogue. Tests make their own instances; the program uses the shared one.
    PostProcessesManager();
    ~PostProcessesManager();
    PostProcessesManager(const PostProcessesManager&) = delete;
    PostProcessesManager& operator=(const PostProcessesManager&) = delete;

    // ---- Catalogue.
    // Every entry in catalogue order, frames included; an entry's get_index is its position.
    const std::vector<PostProcess*>& postProcesses() const { return m_postProcessesView; }
    std::vector<PostProcess*> nonFrameProcesses() const;
    // Whatever stands up to and including the first "." is ignored; the rest must equal an
    // entry's get_name exactly.
    PostProcess* postProcessWithName(const QString& name) const;
    void loadFavorites();
    void initializePostProcesses();

private:
    std::vector<std::unique_ptr<PostProcess>> _postProcesses;
    std::vector<PostProcess*> m_postProcessesView;
};
