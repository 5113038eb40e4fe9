/*
 * Finds cameras through libgphoto2, lists their files and copies one to disk, with a plain folder
 * treated as one more camera behind the directory driver. detect() yields a model and a port as
 * text; open() looks both up again in fresh lists and joins them into a Camera, which files() and
 * download() then use, opening the device themselves if needed. libgphoto2 reports back through
 * onError and onCancel, which share a ContextState with the caller. The driver list is loaded once
 * and shared by the whole process, while contexts, ports and cameras belong to the call or device
 * that made them.
 */
#include "ImageCapture/CameraDevice.h"
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <gphoto2/gphoto2.h>
#include <mutex>

namespace {
// Limits on walking a camera's folders: a folder camera may point at a large tree.
constexpr int kMaxFolderDepth = 16;
// files() stops collecting at this count and still returns a success, so a list of 20000 items may
// be incomplete.
constexpr size_t kMaxFiles = 20000;

const char* kDirectoryModel = "Directory Browse";

// The context's last error text, collected while a call runs.
struct ContextState {
    QString lastError;
    // Null means that nothing can cancel; a device points it at its own m_cancelled.
    const std::atomic<bool>* cancelled = nullptr;
};

// A later error replaces an earlier one. files() and download() clear the text before they ask the
// camera, so that an old message is not blamed for a new failure.
void onError(GPContext*, const char* text, void* data)
{
    static_cast<ContextState*>(data)->lastError = QString::fromUtf8(text).trimmed();
}

GPContextFeedback onCancel(GPContext*, void* data)
{
    const auto* state = static_cast<ContextState*>(data);
    return state->cancelled && *state->cancelled ? GP_CONTEXT_FEEDBACK_CANCEL : GP_CONTEXT_FEEDBACK_OK;
}

// The camera drivers' abilities: loading them opens every driver, which takes a while, so it
// happens once per run; the drivers installed do not change while the editor runs.
CameraAbilitiesList* sharedAbilities(GPContext* context, QString* error)
{
    // Held through the whole load, so a second thread waits for the finished list instead of
    // loading its own.
    static std::mutex mutex;
    static CameraAbilitiesList* abilities = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (abilities) return abilities;
    CameraAbilitiesList* list = nullptr;
    gp_abilities_list_new(&list);
    const int r = gp_abilities_list_load(list, context);
    if (r < GP_OK) {
        // The static pointer stays null after a failure, so the next call tries to load again.
        gp_abilities_list_free(list);
        if (error) *error = QStringLiteral("Cameras cannot be looked for: %1").arg(gp_result_as_string(r));
        return nullptr;
    }
    // Kept until the process ends and only lent to callers, which is why Lists frees its ports but
    // not this.
    abilities = list;
    return abilities;
}

// The ports, looked at anew each time: cameras come and go.
struct Lists {
    CameraAbilitiesList* abilities = nullptr;
    GPPortInfoList* ports = nullptr;
    Lists() { gp_port_info_list_new(&ports); }
    ~Lists()
    {
        if (ports) gp_port_info_list_free(ports);
    }
    bool load(GPContext* context, QString* error)
    {
        abilities = sharedAbilities(context, error);
        if (!abilities) return false;
        const int r = gp_port_info_list_load(ports);
        if (r < GP_OK && error) *error = QStringLiteral("Cameras cannot be looked for: %1").arg(gp_result_as_string(r));
        return r >= GP_OK;
    }
};

// Adds the collected detail in brackets when it says something new: "I/O problem" with "Device
// busy" becomes "I/O problem (Device busy)", while an empty or identical detail leaves "I/O
// problem" alone.
QString describe(int result, const ContextState& state)
{
    const QString base = QString::fromUtf8(gp_result_as_string(result));
    return state.lastError.isEmpty() || state.lastError == base ? base : base + " (" + state.lastError + ")";
}
}

struct CameraDevice::Private {
    GPContext* context = nullptr;
    Camera* camera = nullptr;
    ContextState state;
    // Set once gp_camera_init has succeeded, so that close() can tell a started camera from one
    // that was merely created.
    bool open = false;
};

std::vector<CameraDeviceInfo> CameraDevice::detect(QString* error)
{
    std::vector<CameraDeviceInfo> out;
    GPContext* context = gp_context_new();
    ContextState state;
    gp_context_set_error_func(context, onError, &state);
    Lists lists;
    CameraList* found = nullptr;
    gp_list_new(&found);
    if (lists.load(context, error) && gp_abilities_list_detect(lists.abilities, lists.ports, found, context) >= GP_OK) {
        for (int i = 0; i < gp_list_count(found); ++i) {
            const char* model = nullptr;
            const char* port = nullptr;
            gp_list_get_name(found, i, &model);
            gp_list_get_value(found, i, &port);
            if (!model || !port) continue;
            // The generic "usb:" entry stands for a camera also listed with its own bus address.
            if (QString::fromUtf8(port) == "usb:") continue;
            CameraDeviceInfo info{QString::fromUtf8(model), QString::fromUtf8(port), QString::fromUtf8(model)};
            out.push_back(info);
        }
    }
    gp_list_free(found);
    gp_context_unref(context);
    // Empty parts are skipped and names that are not directories are dropped, so "/a::/b" gives
    // two cameras if both exist.
    for (const QString& folder : qEnvironmentVariable("LUMIVANE_CAMERA_FOLDERS").split(':', Qt::SkipEmptyParts))
        if (QFileInfo(folder).isDir()) out.push_back(folderCamera(folder));
    return out;
}

CameraDeviceInfo CameraDevice::folderCamera(const QString& folder)
{
    // Made absolute because the port has to name the place by itself: "/media/card" becomes
    // "disk:/media/card", shown as "card".
    const QString path = QFileInfo(folder).absoluteFilePath();
    return {QString::fromUtf8(kDirectoryModel), "disk:" + path, QDir(path).dirName()};
}

CameraDevice::CameraDevice(const CameraDeviceInfo& info) : m_info(info), d(std::make_unique<Private>())
{
    d->state.cancelled = &m_cancelled;
}

CameraDevice::~CameraDevice()
{
    close();
}

bool CameraDevice::isOpen() const
{
    return d->open;
}

bool CameraDevice::open(QString* error)
{
    if (d->open) return true;
    // close() drops whatever was made so far, so a failed open leaves nothing behind and can be
    // tried again.
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("The camera \"%1\" cannot be opened: %2").arg(m_info.name, why);
        close();
        return false;
    };
    // Cleared past the early return: a cancel on a device already open stays in force until it is
    // closed and opened again.
    m_cancelled = false;
    d->context = gp_context_new();
    gp_context_set_error_func(d->context, onError, &d->state);
    gp_context_set_cancel_func(d->context, onCancel, &d->state);
    Lists lists;
    QString why;
    if (!lists.load(d->context, &why)) return fail(why);
    gp_camera_new(&d->camera);
    const QByteArray model = m_info.model.toUtf8();
    const QByteArray port = m_info.port.toUtf8();
    const int m = gp_abilities_list_lookup_model(lists.abilities, model.constData());
    if (m < GP_OK) return fail(QStringLiteral("its model is unknown"));
    CameraAbilities abilities;
    gp_abilities_list_get_abilities(lists.abilities, m, &abilities);
    gp_camera_set_abilities(d->camera, abilities);
    const int p = gp_port_info_list_lookup_path(lists.ports, port.constData());
    if (p < GP_OK) return fail(QStringLiteral("its port \"%1\" is not there").arg(m_info.port));
    GPPortInfo info;
    gp_port_info_list_get_info(lists.ports, p, &info);
    gp_camera_set_port_info(d->camera, info);
    const int r = gp_camera_init(d->camera, d->context);
    if (r < GP_OK) return fail(describe(r, d->state));
    d->open = true;
    return true;
}

void CameraDevice::close()
{
    if (d->camera) {
        // A camera whose init failed is only unreferenced. The camera goes before the context
        // because gp_camera_exit still needs it.
        if (d->open) gp_camera_exit(d->camera, d->context);
        gp_camera_unref(d->camera);
        d->camera = nullptr;
    }
    if (d->context) {
        gp_context_unref(d->context);
        d->context = nullptr;
    }
    d->open = false;
}

std::optional<std::vector<CameraFileItem>> CameraDevice::files(QString* error)
{
    if (!d->open && !open(error)) return std::nullopt;
    std::vector<CameraFileItem> out;
    CameraList* list = nullptr;
    gp_list_new(&list);
    QString failure;
    // Depth first, folders in the camera's order.
    std::vector<std::pair<QString, int>> pending{{QStringLiteral("/"), 0}};
    while (!pending.empty() && failure.isEmpty() && out.size() < kMaxFiles) {
        // Copied out of the stack, since pop_back destroys the entry.
        const auto [folder, depth] = pending.back();
        pending.pop_back();
        const QByteArray f = folder.toUtf8();
        d->state.lastError.clear();
        gp_list_reset(list);
        int r = gp_camera_folder_list_files(d->camera, f.constData(), list, d->context);
        if (r < GP_OK) {
            failure = describe(r, d->state);
            break;
        }
        for (int i = 0; i < gp_list_count(list) && out.size() < kMaxFiles; ++i) {
            const char* name = nullptr;
            gp_list_get_name(list, i, &name);
            if (!name) continue;
            CameraFileItem item{folder, QString::fromUtf8(name), -1};
            // The size is taken only when the driver marks it as filled in; otherwise the file is
            // still listed, with −1.
            CameraFileInfo info;
            if (gp_camera_file_get_info(d->camera, f.constData(), name, &info, d->context) >= GP_OK &&
                (info.file.fields & GP_FILE_INFO_SIZE))
                item.size = qint64(info.file.size);
            out.push_back(item);
        }
        // The root is depth 0, so a folder at depth 16 has its files listed but its subfolders
        // left out.
        if (depth >= kMaxFolderDepth) continue;
        gp_list_reset(list);
        r = gp_camera_folder_list_folders(d->camera, f.constData(), list, d->context);
        if (r < GP_OK) {
            failure = describe(r, d->state);
            break;
        }
        std::vector<std::pair<QString, int>> children;
        for (int i = 0; i < gp_list_count(list); ++i) {
            const char* name = nullptr;
            gp_list_get_name(list, i, &name);
            // The root already ends in a slash: "/" and "DCIM" give "/DCIM", then "100" below it
            // gives "/DCIM/100".
            if (name) children.push_back({(folder == "/" ? folder : folder + "/") + QString::fromUtf8(name), depth + 1});
        }
        // Reversed because the last entry is taken first: children A and B are pushed as B, A, so
        // A is walked with its whole subtree before B.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    gp_list_free(list);
    if (!failure.isEmpty()) {
        if (error) *error = QStringLiteral("The pictures on \"%1\" cannot be listed: %2").arg(m_info.name, failure);
        return std::nullopt;
    }
    return out;
}

bool CameraDevice::download(const CameraFileItem& item, const QString& destination, QString* error)
{
    auto fail = [&](const QString& why) {
        if (error) *error = QStringLiteral("\"%1\" cannot be imported from \"%2\": %3").arg(item.name, m_info.name, why);
        return false;
    };
    if (!d->open && !open(error)) return false;
    CameraFile* file = nullptr;
    gp_file_new(&file);
    d->state.lastError.clear();
    const QByteArray folder = item.folder.toUtf8();
    const QByteArray name = item.name.toUtf8();
    const int r = gp_camera_file_get(d->camera, folder.constData(), name.constData(), GP_FILE_TYPE_NORMAL, file, d->context);
    if (r < GP_OK) {
        gp_file_unref(file);
        // A cancelled transfer comes back as an error code too, so the flag decides which reason
        // is told.
        return fail(m_cancelled ? QStringLiteral("the import was cancelled") : describe(r, d->state));
    }
    const char* data = nullptr;
    unsigned long size = 0;
    // The data belongs to `file`, so the unref has to wait until the write is done.
    gp_file_get_data_and_size(file, &data, &size);
    QSaveFile out(destination);
    // Stops at the first step that fails; without commit() an existing destination stays as it
    // was.
    const bool written = out.open(QIODevice::WriteOnly) && out.write(data, qint64(size)) == qint64(size) && out.commit();
    const QString why = out.errorString();
    gp_file_unref(file);
    if (!written) return fail(why);
    return true;
}
