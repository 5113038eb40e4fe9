#pragma once
// What passes between a host (the sharing dialog, the preset share view) and a service panel.
// A host makes the panel, sets itself as delegate and data source, places view() into its own
// view, and answers the panel's release request by removing the view and deleting the panel; a
// panel never removes or deletes itself.
#include "Graphics/Image.h"
#include <QString>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstdint>

// Operation numbers of the Twitter and Facebook panels.
enum SharingOperation { kSharingOperationUploadPicture = 0, kSharingOperationPostPresetCode = 1 };

class SharingServiceProtocol {
public:
    virtual ~SharingServiceProtocol() = default;
    virtual QWidget* view() = 0;
    // Cancels the running web request (Mail: nothing).
    virtual void cancelRequest() = 0;
    // The host wants the panel gone: the panel asks its delegate for release.
    virtual void quitController() = 0;
    // The host's Upload (or Post) button.
    virtual void performOperation() = 0;
    virtual bool canUpload() = 0;
    virtual bool implementsLogOut() const { return false; }
    virtual void logOut() {}
};

// ---- Twitter.
class QDTwitterViewController;
class QDTwitterViewControllerDelegate {
public:
    virtual ~QDTwitterViewControllerDelegate() = default;
    virtual void qdTwitterViewControllerWantsRelease(QDTwitterViewController* panel) = 0;
    virtual void qdStartUpladingTwitterViewController(QDTwitterViewController*) {}
    virtual void qdFinishUpladingTwitterViewController(QDTwitterViewController*) {}
    virtual void qdUpladingTwitterViewController(QDTwitterViewController*, unsigned uploadPercents) { (void)uploadPercents; }
    virtual void qdTwitterControllerDidChangePassword(QDTwitterViewController*) {}
};
class QDTwitterViewControllerDataSource {
public:
    virtual ~QDTwitterViewControllerDataSource() = default;
    virtual ImagePtr imageForTwitPicUpload() { return nullptr; }
    virtual QString presetCodePrefixToPostOnTwitter() { return {}; }
    virtual QString presetCodeToPostOnTwitter() { return {}; }
};

// ---- Facebook. The panel always sends updateControls, the token change report and, after a
// cancelled upload, the finish report.
class QDFacebookViewController;
class QDFacebookViewControllerDelegate {
public:
    virtual ~QDFacebookViewControllerDelegate() = default;
    virtual void qdFacebookViewControllerWantsRelease(QDFacebookViewController* panel) = 0;
    virtual void qdStartUpladingFacebookViewController(QDFacebookViewController*) {}
    virtual void qdFinishUpladingFacebookViewController(QDFacebookViewController*) = 0;
    virtual void qdUpladingFacebookViewController(QDFacebookViewController*, unsigned uploadPercents) { (void)uploadPercents; }
    virtual void qdFacebookControllerDidChangeAccessToken(QDFacebookViewController*) = 0;
    virtual void updateControls() = 0;
};
class QDFacebookViewControllerDataSource {
public:
    virtual ~QDFacebookViewControllerDataSource() = default;
    virtual ImagePtr imageForFacebookUpload() { return nullptr; }
    virtual QString presetCodePrefixToPostOnFacebook() { return {}; }
    virtual QString presetCodeToPostOnFacebook() { return {}; }
    virtual QString appLinkToPostOnFacebook() { return {}; }
    virtual QString appLinkNameToPostOnFacebook() { return {}; }
};

// ---- Tumblr.
class QDTumblrViewController;
class QDTumblrViewControllerDelegate {
public:
    virtual ~QDTumblrViewControllerDelegate() = default;
    virtual void qdTumblrViewControllerWantsRelease(QDTumblrViewController* panel) = 0;
    virtual void qdStartUpladingTumblrViewController(QDTumblrViewController*) {}
    virtual void qdFinishUpladingTumblrViewController(QDTumblrViewController*) {}
    virtual void qdUpladingTumblrViewController(QDTumblrViewController*, unsigned uploadPercents) { (void)uploadPercents; }
    // Whether the finish report is taken (when not, the panel shows the service's error itself).
    virtual bool implementsFinishUpladingTumblr() const { return true; }
    // The login or the blog list changed: Upload may have become possible or impossible.
    virtual void qdTumblrControllerDidChangeLogin(QDTumblrViewController*) {}
};
class QDTumblrViewControllerDataSource {
public:
    virtual ~QDTumblrViewControllerDataSource() = default;
    virtual ImagePtr imageForTumblrUpload() = 0;
};

// ---- Flickr.
class QDFlickrViewController;
class QDFlickrViewControllerDelegate {
public:
    virtual ~QDFlickrViewControllerDelegate() = default;
    virtual void qdFlickrViewControllerWantsRelease(QDFlickrViewController* panel) = 0;
    virtual void qdStartUpladingFlickrViewController(QDFlickrViewController*) {}
    virtual void qdFinishUpladingFlickrViewController(QDFlickrViewController*) {}
    virtual void qdUpladingFlickrViewController(QDFlickrViewController*, unsigned uploadPercents) { (void)uploadPercents; }
    virtual void qdFlickrControllerDidChangeAuthToken(QDFlickrViewController*) {}
};
class QDFlickrViewControllerDataSource {
public:
    virtual ~QDFlickrViewControllerDataSource() = default;
    virtual ImagePtr imageForFlickrUpload() = 0;
};

// ---- Mail.
class QDMailViewController;
class QDMailViewControllerDelegate {
public:
    virtual ~QDMailViewControllerDelegate() = default;
    virtual void qdMailViewControllerWantsRelease(QDMailViewController* panel) = 0;
};
class QDMailViewControllerDataSource {
public:
    virtual ~QDMailViewControllerDataSource() = default;
    virtual ImagePtr imageForMailUpload() = 0;
};

// The percentage of Twitter, Facebook and Tumblr: floor(sent / total × 100) + 1, at most 100.
inline unsigned uploadPercentWithLead(double sent, double total)
{
    if (total <= 0) return 100;
    const double p = std::floor(sent / total * 100.0) + 1.0;
    return p >= 100 ? 100u : unsigned(std::max(0.0, p));
}
// Flickr's: floor(sent / total × 100).
inline unsigned uploadPercentPlain(double sent, double total)
{
    if (total <= 0) return 0;
    return unsigned(std::clamp(std::floor(sent / total * 100.0), 0.0, 100.0));
}
