/*
 * Takes the Flickr panel through the OAuth 1.0a login, the check of a stored login and a picture
 * upload, against a local test server. The server verifies each signature with the secrets due at
 * that step, so a request passes only if the panel carried over the token and secret from the
 * answer before it: frt and frts first, then fat and fats. Tests play the browser by following the
 * redirect to the panel's callback address, and spin the event loop until the panel, the host or
 * the alerts show the result.
 */
#include "Sharing/OAuth1BrowserLogin.h"
#include "Sharing/QDFlickrViewController.h"
#include "SharingFixture.h"
#include <QImage>
#include <QLabel>

namespace {
// Counts the panel's callbacks and supplies the picture. The panel holds a plain pointer to it, so
// it is declared first and outlives the panel.
struct FlickrHost : QDFlickrViewControllerDelegate, QDFlickrViewControllerDataSource {
    ImagePtr picture = solidPicture(60, 40);
    int starts = 0, finishes = 0, tokenChanges = 0;
    QList<unsigned> percents;
    void qdFlickrViewControllerWantsRelease(QDFlickrViewController*) override {}
    void qdStartUpladingFlickrViewController(QDFlickrViewController*) override { ++starts; }
    void qdFinishUpladingFlickrViewController(QDFlickrViewController*) override { ++finishes; }
    void qdUpladingFlickrViewController(QDFlickrViewController*, unsigned p) override { percents << p; }
    void qdFlickrControllerDidChangeAuthToken(QDFlickrViewController*) override { ++tokenChanges; }
    ImagePtr imageForFlickrUpload() override { return picture; }
};

struct FlickrPanelTest : SharingFixture {
    // Read at each upload request and by no other route, so login and the stored-login check still
    // work while it is set.
    bool hangUpload = false;
    void SetUp() override
    {
        SharingFixture::SetUp();
        // Login, API calls and uploads have separate base addresses in the settings. All three
        // lead to one server here, which tells them apart by path.
        pointAtServer({SharingSettings::kFlickrWebBaseURL, SharingSettings::kFlickrAPIBaseURL, SharingSettings::kFlickrUploadBaseURL});
        setting(SharingSettings::kFlickrAPIKey, "fk");
        setting(SharingSettings::kFlickrSharedSecret, "fs");
        server->setHandler([this](const TestHttps::Request& r) {
            const QString base = server->base();
            const QByteArray auth = r.header("authorization");
            if (r.path == "/services/oauth/request_token") {
                // There is no token yet at this step, so the signature is checked with the
                // application's key and secret and an empty token pair.
                const auto c = TestHttps::checkOAuth("GET", base + r.path, r.query(), auth, "fk", "fs", {}, {});
                if (!c.ok || c.oauth.value("oauth_callback").isEmpty()) return TestHttps::Response{401, "oauth_problem=signature_invalid"};
                return TestHttps::Response{200, "oauth_callback_confirmed=true&oauth_token=frt&oauth_token_secret=frts", "text/plain"};
            }
            if (r.path == "/services/oauth/access_token") {
                // Signed with the temporary pair from the first step, and the verifier must be the
                // one the browser brought back.
                const auto c = TestHttps::checkOAuth("GET", base + r.path, r.query(), auth, "fk", "fs", "frt", "frts");
                if (!c.ok || c.oauth.value("oauth_verifier") != "fver") return TestHttps::Response{401, "oauth_problem=token_rejected"};
                return TestHttps::Response{200, "fullname=Ann&oauth_token=fat&oauth_token_secret=fats&user_nsid=1&username=ann", "text/plain"};
            }
            if (r.path == "/services/rest") {
                const auto c = TestHttps::checkOAuth("GET", base + r.path, r.query(), auth, "fk", "fs", "fat", "fats");
                // A refusal comes with status 200 and "stat":"fail", so the panel has to read the
                // body to notice it.
                if (!c.ok || r.query().value("method") != "flickr.test.login")
                    return TestHttps::Response{200, R"({"stat":"fail","code":98,"message":"Invalid auth token"})"};
                return TestHttps::Response{200, R"({"user":{"id":"1","username":{"_content":"ann"}},"stat":"ok"})"};
            }
            if (r.path == "/services/upload/") {
                if (hangUpload) return TestHttps::Response{200, {}, {}, true};
                // For the upload the form's text fields are part of the signature check, while the
                // photo itself is left out.
                const auto c = TestHttps::checkOAuth("POST", base + r.path, r.fields, auth, "fk", "fs", "fat", "fats");
                // The count comes first so that files[0] is read only when there is exactly one
                // file.
                const bool photo = r.files.size() == 1 && r.files[0].name == "photo" && r.files[0].fileName == "Lumivane_image.jpg" &&
                                   r.files[0].contentType == "image/jpeg" && !QImage::fromData(r.files[0].data, "JPEG").isNull();
                if (!c.ok || !photo)
                    return TestHttps::Response{200, R"(<rsp stat="fail"><err code="98" msg="Invalid signature" /></rsp>)", "text/xml"};
                return TestHttps::Response{200, "<rsp stat=\"ok\"><photoid>42</photoid></rsp>", "text/xml"};
            }
            return TestHttps::Response{404, "{}"};
        });
    }
};
}

TEST_F(FlickrPanelTest, ReturnWithoutVerifierIsRefusedThenLoginAndUpload)
{
    FlickrHost host;
    QDFlickrViewController panel;
    panel.setDelegate(&host);
    panel.setDataSource(&host);
    panel.run();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !browserOpened.isEmpty(); }, 30000));
    // Compared as a whole: frt comes from the request_token answer, and write permission is needed
    // for the upload.
    EXPECT_EQ(browserOpened[0].toString(), server->base() + "/services/oauth/authorize?oauth_token=frt&perms=write");
    EXPECT_EQ(panel.infoString()->text(), "You still not logged in");
    EXPECT_FALSE(panel.canUpload());

    // The browser comes back without a verifier: refused, no exchange is asked for.
    ASSERT_TRUE(followRedirect(panel.login()->callbackUrl(), "oauth_token=frt"));
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(document.alerts, QStringList{ServiceUtils::loadStringsTable().value("kStringFlickrLoginFailed").toString()});
    // The missing verifier is noticed in the panel itself, before any request goes out.
    EXPECT_TRUE(server->requestsTo("/services/oauth/access_token").isEmpty());
    EXPECT_FALSE(panel.canUpload());

    // Starts a new login after the refusal, which opens a second page. The server hands out frt
    // again, so the redirect below fits this attempt as well.
    panel.getAuthToken();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return browserOpened.size() == 2; }, 30000));
    ASSERT_TRUE(followRedirect(panel.login()->callbackUrl(), "oauth_token=frt&oauth_verifier=fver"));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.infoString()->text() == "You are logged as ann"; }, 30000));
    EXPECT_EQ(panel.infoString()->textFormat(), Qt::PlainText) << "the name is the service's";
    EXPECT_TRUE(panel.canUpload());
    EXPECT_FALSE(panel.spinner()->isSpinning());
    EXPECT_EQ(Keychain::readPasswordAndWait(kFlickrAuthTokenItem), QString("fat"));
    EXPECT_EQ(Keychain::readPasswordAndWait(kFlickrTokenSecretItem), QString("fats"));

    // Row 1 stands for friends, so the upload must carry is_public 0 and is_friend 1.
    UserDefaults::standard().setObject(1, kFlickrVisibilityPopoverSelectedCellKey);
    panel.tagsTextField()->setText("sea sunset");
    panel.performOperation();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return host.finishes == 1; }, 30000));
    // The one alert is the refused login's from above, as the list was not cleared; the upload
    // adds none.
    EXPECT_EQ(document.alerts.size(), 1) << document.alerts.join(";").toStdString();
    const auto up = server->requestsTo("/services/upload/");
    ASSERT_EQ(up.size(), 1);
    EXPECT_EQ(up[0].fields.value("is_public"), "0");
    EXPECT_EQ(up[0].fields.value("is_friend"), "1");
    EXPECT_EQ(up[0].fields.value("tags"), "sea sunset");
    ASSERT_FALSE(host.percents.isEmpty());
    EXPECT_LE(host.percents.last(), 100u);
    // Guards the upper bound for each report, as the values are unsigned percentages.
    for (unsigned p : host.percents) EXPECT_LE(p, 100u);
}

TEST_F(FlickrPanelTest, VisibilityRowsNeverSendBothFlags)
{
    // The pair is the is_public flag, then the is_friend flag. Row 0 sets neither, which leaves
    // the picture private.
    EXPECT_EQ(QDFlickrViewController::visibilityFlags(0), qMakePair(QString("0"), QString("0")));
    EXPECT_EQ(QDFlickrViewController::visibilityFlags(1), qMakePair(QString("0"), QString("1")));
    EXPECT_EQ(QDFlickrViewController::visibilityFlags(2), qMakePair(QString("1"), QString("0")));
}

TEST_F(FlickrPanelTest, StoredLoginIsCheckedAndARefusedOneStartsOver)
{
    // Token and secret are stored as two items, and a request can be signed correctly only with
    // both.
    ASSERT_TRUE(Keychain::writePasswordAndWait(kFlickrAuthTokenItem, "fat"));
    ASSERT_TRUE(Keychain::writePasswordAndWait(kFlickrTokenSecretItem, "fats"));
    {
        // The inner scope destroys this panel before the stored secret is changed for the second
        // one.
        FlickrHost host;
        QDFlickrViewController panel;
        panel.setDelegate(&host);
        panel.setDataSource(&host);
        // Short, so that the hanging upload below ends soon; the login check has to fit in it as
        // well.
        panel.setRequestTimeout(3000);
        panel.run();
        ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.infoString()->text() == "You are logged as ann"; }, 30000));
        // The stored pair passed the server's check, so no login page is needed.
        EXPECT_TRUE(browserOpened.isEmpty());
        // An upload that hangs ends at the timeout, with a message after the finish report.
        hangUpload = true;
        panel.performOperation();
        ASSERT_TRUE(waitForAlert());
        EXPECT_EQ(document.alerts, QStringList{"The server did not answer in time"});
        EXPECT_EQ(host.finishes, 1);
    }
    // Only the secret changes. The token is still fat, but the signature no longer matches, so
    // /services/rest answers "fail" and the panel starts a new login.
    ASSERT_TRUE(Keychain::writePasswordAndWait(kFlickrTokenSecretItem, "revoked"));
    FlickrHost host;
    QDFlickrViewController panel;
    // No data source is set, as this panel gets no further than the login page.
    panel.setDelegate(&host);
    panel.run();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !browserOpened.isEmpty(); }, 30000));
    EXPECT_FALSE(panel.canUpload());
    // The refused token is already gone from the keychain when the login page opens, so a later
    // start does not try it again.
    EXPECT_EQ(Keychain::readPasswordAndWait(kFlickrAuthTokenItem), std::nullopt);
}
