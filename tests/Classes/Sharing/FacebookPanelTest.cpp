/*
 * Runs the Facebook sharing panel against a local test server that answers in place of the Graph
 * API, with the fixture playing the browser. A test stores a token in the keychain, starts the
 * panel, then spins the event loop until an effect shows: a login page, a filled album list, a
 * finish report or an alert. Three fixture fields steer the server's answers and can be changed
 * while a panel is live. What went over the wire is read afterwards from the server's recorded
 * requests, and what the user would see from the panel and the document's alerts.
 */
#include "Sharing/QDFacebookViewController.h"
#include "SharingFixture.h"
#include <QImage>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QUrlQuery>

namespace {
// Delegate and data source in one object, counting callbacks so that tests can compare exact
// numbers. The panel is given plain pointers to it, so declare the host before the panel: it is
// then destroyed after it.
struct FacebookHost : QDFacebookViewControllerDelegate, QDFacebookViewControllerDataSource {
    // The size is free to change: the server's handler checks that the upload decodes as a JPEG,
    // not its dimensions.
    ImagePtr picture = solidPicture(70, 50);
    int starts = 0, finishes = 0, tokenChanges = 0, controls = 0;
    // Kept in order of arrival, so last() is the final progress report.
    QList<unsigned> percents;
    void qdFacebookViewControllerWantsRelease(QDFacebookViewController*) override {}
    void qdStartUpladingFacebookViewController(QDFacebookViewController*) override { ++starts; }
    void qdFinishUpladingFacebookViewController(QDFacebookViewController*) override { ++finishes; }
    void qdUpladingFacebookViewController(QDFacebookViewController*, unsigned p) override { percents << p; }
    void qdFacebookControllerDidChangeAccessToken(QDFacebookViewController*) override { ++tokenChanges; }
    void updateControls() override { ++controls; }
    ImagePtr imageForFacebookUpload() override { return picture; }
    QString presetCodePrefixToPostOnFacebook() override { return "My preset"; }
    QString presetCodeToPostOnFacebook() override { return "AB12CD"; }
    QString appLinkToPostOnFacebook() override { return "https://lumivane.example/"; }
    QString appLinkNameToPostOnFacebook() override { return "Lumivane"; }
};

// The Graph API as the panel meets it: the token only in the Authorization header.
struct FacebookPanelTest : SharingFixture {
    // Status of the answer to a well-formed photo upload. Anything but 200 also switches the body
    // from an id to an error.
    int photoStatus = 200;
    // Looked at before the form is checked, so a hanging upload gets no verdict on its content.
    bool hangPhotos = false;
    // Set by the handler when an album named "Summer" is requested; from then on the album list
    // includes it under id 444.
    bool albumCreated = false;
    void SetUp() override
    {
        SharingFixture::SetUp();
        pointAtServer({SharingSettings::kFacebookGraphBaseURL});
        setting(SharingSettings::kFacebookAppID, "123456789012");
        // The lambda captures the fixture and reads its fields at each request, so a test can
        // change them after the panel has started and the next request sees the new value.
        server->setHandler([this](const TestHttps::Request& r) {
            // The token check stands before the routes: a request with "Bearer stale" gets this
            // 400 whatever its path.
            if (r.header("authorization") != "Bearer good")
                return TestHttps::Response{400, R"({"error":{"message":"Invalid OAuth access token.","code":190}})"};
            if (r.path == "/me") return TestHttps::Response{200, R"({"name":"Ann Lee","id":"9"})"};
            if (r.path == "/me/albums" && r.method == "GET") {
                // One album for each case the panel must tell apart: an ordinary one, one whose id
                // would alter the request path, the application's own, and one that takes no
                // uploads. The trailing comma joins the two literals into one JSON list.
                QByteArray albums = R"({"id":"111","name":"Trips","can_upload":true},{"id":"../me/feed","name":"Evil","can_upload":true},)"
                                    R"({"id":"222","name":"Lumivane Photos","can_upload":true},{"id":"333","name":"Locked","can_upload":false})";
                if (albumCreated) albums += R"(,{"id":"444","name":"Summer","can_upload":true})";
                return TestHttps::Response{200, "{\"data\":[" + albums + "]}"};
            }
            if (r.path == "/me/albums" && r.method == "POST") {
                // Assigned on each request, so asking for another name would also take "Summer"
                // off the list again.
                albumCreated = r.fields.value("name") == "Summer";
                return albumCreated ? TestHttps::Response{200, R"({"id":"444"})"} : TestHttps::Response{400, R"({"error":{}})"};
            }
            // Matches by ending, so /me/photos and an album's /111/photos share the same checks.
            if (r.path.endsWith("/photos")) {
                if (hangPhotos) return TestHttps::Response{200, {}, {}, true};
                // The count is tested first because files[0] must not be read when no file was
                // sent.
                const bool form = r.files.size() == 1 && r.files[0].name == "media" && !QImage::fromData(r.files[0].data, "JPEG").isNull();
                if (!form) return TestHttps::Response{400, R"({"error":{"message":"no picture"}})"};
                return TestHttps::Response{photoStatus, photoStatus == 200 ? QByteArray(R"({"id":"p1"})") : QByteArray(R"({"error":{"message":"x"}})")};
            }
            if (r.path == "/me/feed") return TestHttps::Response{200, R"({"id":"f1"})"};
            return TestHttps::Response{404, "{}"};
        });
    }

    // The browser's side of the login: the page redirects back with the token in the fragment,
    // which the redirect page moves into the query.
    void browserLogsIn(QDFacebookViewController& p, const QByteArray& token, QByteArray state = {})
    {
        // last() needs a non-empty list. A failed ASSERT leaves this helper but not the test that
        // called it.
        ASSERT_FALSE(browserOpened.isEmpty());
        const QUrlQuery q(browserOpened.last());
        // By default the state is taken from the page opened last, so the answer fits the login
        // now pending. A test passes its own state to make a mismatch.
        if (state.isEmpty()) state = q.queryItemValue("state").toUtf8();
        ASSERT_TRUE(followRedirect(p.redirect()->callbackUrl(), "access_token=" + token + "&expires_in=5183999&state=" + state));
    }

    // A panel started with `token` stored, its host attached.
    std::unique_ptr<QDFacebookViewController> started(FacebookHost& host, int operation, const QString& token)
    {
        // Written before the panel exists, so that run() can find it. EXPECT is used because
        // ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(Keychain::writePasswordAndWait(kFacebookAccessTokenItem, token));
        auto p = std::make_unique<QDFacebookViewController>(operation);
        p->setDelegate(&host);
        p->setDataSource(&host);
        p->view();
        // Comes after the delegate and data source are set, since the work it starts reports to
        // them.
        p->run();
        return p;
    }

    // Covers the requests recorded so far, so call it at the end of a test.
    void checkNoTokenInAddresses()
    {
        for (const auto& r : server->requests()) EXPECT_FALSE(r.target.contains("access_token")) << r.target.constData();
    }
};
}

TEST_F(FacebookPanelTest, StaleStoredTokenIsDroppedAndTheNewOneChecked)
{
    FacebookHost host;
    auto owned = started(host, kSharingOperationUploadPicture, "stale");
    QDFacebookViewController& panel = *owned;
    // The server refuses "stale" with a 400, and the panel turns to the login page. The 30000 is
    // an upper limit; the wait ends as soon as the condition holds.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !browserOpened.isEmpty(); }, 30000));
    EXPECT_EQ(Keychain::readPasswordAndWait(kFacebookAccessTokenItem), std::nullopt);
    EXPECT_FALSE(panel.canUpload());
    const QUrlQuery login(browserOpened[0]);
    EXPECT_EQ(browserOpened[0].path(), "/oauth/authorize");
    EXPECT_EQ(login.queryItemValue("client_id"), "123456789012");
    // The address is percent-encoded inside the query, so it is decoded before the comparison.
    // Only the start is compared, because the port after the colon is not fixed here.
    EXPECT_TRUE(login.queryItemValue("redirect_uri", QUrl::FullyDecoded).startsWith("http://127.0.0.1:"));
    EXPECT_FALSE(login.queryItemValue("state").isEmpty());

    // A return that another page made (wrong state) is ignored.
    browserLogsIn(panel, "good", "forged");
    // Nothing is expected to happen, so there is no condition to wait for: the false one simply
    // gives a wrong reaction 200 milliseconds to show itself.
    TestSupport::spinUntil([] { return false; }, 200);
    EXPECT_FALSE(panel.canUpload());

    // Same token as before, so the state alone decides that this return is accepted.
    browserLogsIn(panel, "good");
    // isVisibleTo asks whether the view would show if its parent did, which works although the
    // panel's window is not shown.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.canUpload() && panel.secondView()->isVisibleTo(panel.view()); }, 30000));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.possibleAlbums().size() == 3; }, 30000));
    EXPECT_EQ(panel.userNameLabel()->text(), "You are logged as Ann Lee");
    // The check went out with the new token, not the stale one.
    const auto checks = server->requestsTo("/me");
    // Must stop the test on a mismatch, as the next lines index both entries.
    ASSERT_EQ(checks.size(), 2);
    EXPECT_EQ(checks[0].header("authorization"), "Bearer stale");
    EXPECT_EQ(checks[1].header("authorization"), "Bearer good");
    EXPECT_EQ(Keychain::readPasswordAndWait(kFacebookAccessTokenItem), QString("good"));
    EXPECT_FALSE(defaultsFile().contains("good"));
    // The application's album once, only uploadable albums with safe ids, and a new one.
    EXPECT_EQ(panel.possibleAlbums(), QStringList({"Lumivane Photos", "Trips", "Create New Album"}));
    EXPECT_GT(host.tokenChanges, 0);
    EXPECT_GT(host.controls, 0);
    checkNoTokenInAddresses();
}

TEST_F(FacebookPanelTest, UploadsToAnAlbumAndToANewOne)
{
    FacebookHost host;
    auto owned = started(host, kSharingOperationUploadPicture, "good");
    QDFacebookViewController& panel = *owned;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.possibleAlbums().size() == 3; }, 30000));
    EXPECT_TRUE(browserOpened.isEmpty());

    // Row 1 of the list is "Trips", whose id is 111, hence the path /111/photos below.
    UserDefaults::standard().setObject(1, kAlbumsPopoverSelectedCellKey);
    panel.customMessageTextField()->setText("Our trip");
    panel.performOperation();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return host.finishes == 1; }, 30000));
    const auto toTrips = server->requestsTo("/111/photos");
    ASSERT_EQ(toTrips.size(), 1);
    EXPECT_EQ(toTrips[0].fields.value("caption"), "Our trip");
    EXPECT_EQ(host.percents.last(), 100u);

    // A new album: refused names first, then created and uploaded to without another click.
    UserDefaults::standard().setObject(2, kAlbumsPopoverSelectedCellKey);
    // Called after the stored row changes to 2, the "Create New Album" row, where the name field
    // has to be enabled.
    panel.updateAlbumControls();
    EXPECT_TRUE(panel.customAlbumNameTextField()->isEnabled());
    const auto strings = ServiceUtils::loadStringsTable();
    // The empty name selects the empty-name message, since *name is then the terminating zero. The
    // other two are names already in the list.
    for (const char* name : {"", "Trips", "Lumivane Photos"}) {
        // Cleared for each name, so that alerts[0] belongs to this click and not to the previous
        // one.
        document.alerts.clear();
        panel.customAlbumNameTextField()->setText(name);
        panel.performOperation();
        ASSERT_TRUE(waitForAlert()) << name;
        EXPECT_EQ(document.alerts[0], strings.value(*name ? "kStringFacebookExistingAlbumNameError" : "kStringFacebookEmptyAlbumNameError").toString());
    }
    document.alerts.clear();
    panel.customAlbumNameTextField()->setText("Summer");
    // One click covers the whole chain: the POST to /me/albums returns 444, and the picture then
    // goes to /444/photos.
    panel.performOperation();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return host.finishes == 2; }, 30000));
    EXPECT_EQ(server->requestsTo("/444/photos").size(), 1);
    EXPECT_EQ(UserDefaults::standard().integerForKey(kAlbumsPopoverSelectedCellKey), 2);
    EXPECT_TRUE(document.alerts.isEmpty()) << document.alerts.join(";").toStdString();
    // Listing the albums again uploads nothing more.
    panel.reloadAlbums();
    TestSupport::spinUntil([] { return false; }, 300);
    EXPECT_EQ(server->requestsTo("/444/photos").size(), 1);
    checkNoTokenInAddresses();
}

TEST_F(FacebookPanelTest, FailedAndCancelledUploadsAndLogOut)
{
    FacebookHost host;
    auto owned = started(host, kSharingOperationUploadPicture, "good");
    QDFacebookViewController& panel = *owned;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.canUpload() && panel.possibleAlbums().size() == 3; }, 30000));

    photoStatus = 500;
    panel.performOperation();
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(document.alerts[0], ServiceUtils::loadStringsTable().value("kStringFacebookImageUploadFailed").toString());
    // A failed upload is reported as finished too, so the count goes up here and again after the
    // cancel below.
    EXPECT_EQ(host.finishes, 1);

    document.alerts.clear();
    hangPhotos = true;
    panel.performOperation();
    // The failed upload above went to the same path, so a count of 2 means that the hanging one
    // has reached the server and there is a request to cancel.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return server->requestsTo("/me/photos").size() == 2; }, 30000));
    panel.cancelRequest();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return host.finishes == 2; }, 30000));
    // Leaves time for a late alert: a cancel must end without a message.
    TestSupport::spinUntil([] { return false; }, 200);
    EXPECT_TRUE(document.alerts.isEmpty());

    panel.logOut();
    EXPECT_FALSE(panel.canUpload());
    EXPECT_TRUE(panel.loginView()->isVisibleTo(panel.view()));
    // Logged out, the list falls back to the application's album, without the "Create New Album"
    // row.
    EXPECT_EQ(panel.possibleAlbums(), QStringList{"Lumivane Photos"});
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !Keychain::readPasswordAndWait(kFacebookAccessTokenItem); }, 30000));
}

// Log Out ends the session at the service, in the browser (whose next login page asks for the
// account again) and in the cookies this program keeps; a login from that page comes back here.
TEST_F(FacebookPanelTest, LogOutEndsTheSessionAtTheServiceAndItsCookies)
{
    // Needed on top of the address set in SetUp: the log-out page then lies on the test server,
    // the same host as the cookie below.
    pointAtServer({SharingSettings::kFacebookWebBaseURL});
    FacebookHost host;
    auto owned = started(host, kSharingOperationUploadPicture, "good");
    QDFacebookViewController& panel = *owned;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.canUpload(); }, 30000));
    // A session cookie the service set for this program.
    QNetworkCookieJar* jar = HttpRequest::networkAccessManager()->cookieJar();
    const QUrl site(server->base() + "/");
    QNetworkCookie session("c_user", "9");
    // Domain and path must fit the site's address for the jar to return the cookie; the port plays
    // no part in that.
    session.setDomain("127.0.0.1");
    session.setPath("/");
    ASSERT_TRUE(jar->insertCookie(session));
    // Without this, the check for an empty jar after the log-out would prove nothing.
    ASSERT_FALSE(jar->cookiesForUrl(site).isEmpty());
    const qsizetype opened = browserOpened.size();

    panel.logOut();
    EXPECT_FALSE(panel.canUpload());
    // Read straight after logOut() without spinning the event loop, so the cookies must be gone
    // and the page opened by the time it returns.
    EXPECT_TRUE(jar->cookiesForUrl(site).isEmpty());
    ASSERT_EQ(browserOpened.size(), opened + 1);
    const QUrl logout = browserOpened.last();
    EXPECT_EQ(logout.toString(QUrl::RemoveQuery), server->base() + "/logout.php");
    // A whole address packed into one parameter; it has to be decoded before it can be parsed as a
    // URL.
    const QUrl next(QUrlQuery(logout).queryItemValue("next", QUrl::FullyDecoded));
    EXPECT_EQ(next.path(), "/oauth/authorize");
    EXPECT_FALSE(logout.toString().contains("good")) << "the token stays out of the browser's addresses";
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !Keychain::readPasswordAndWait(kFacebookAccessTokenItem); }, 30000));

    // The login page that the log-out page leads to logs in again.
    const QByteArray state = QUrlQuery(next).queryItemValue("state").toUtf8();
    // browserLogsIn() does not fit here: the page opened last is the log-out page, and the state
    // sits inside its "next" address.
    ASSERT_TRUE(followRedirect(panel.redirect()->callbackUrl(), "access_token=good&state=" + state));
    ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.canUpload(); }, 30000));
    EXPECT_EQ(panel.userNameLabel()->text(), "You are logged as Ann Lee");
    // QLabel's default format guesses whether text is rich text, so markup in a name would be
    // rendered.
    EXPECT_EQ(panel.userNameLabel()->textFormat(), Qt::PlainText) << "the name is the service's";
}

TEST_F(FacebookPanelTest, PresetCodeGoesToTheWall)
{
    FacebookHost host;
    auto owned = started(host, kSharingOperationPostPresetCode, "good");
    QDFacebookViewController& panel = *owned;
    ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.canUpload(); }, 30000));
    // A wall post goes to /me/feed, so there is no album to choose.
    EXPECT_TRUE(panel.albumComboBox()->isHidden());
    panel.performOperation();
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(document.alerts[0], ServiceUtils::loadStringsTable().value("kStringFacebookPresetPostedOk").toString());
    const auto feed = server->requestsTo("/me/feed");
    ASSERT_EQ(feed.size(), 1);
    // The data source's prefix and code joined by a colon and a space: "My preset" and "AB12CD".
    EXPECT_EQ(feed[0].fields.value("message"), "My preset: AB12CD");
    EXPECT_EQ(feed[0].fields.value("link"), "https://lumivane.example/");
    // The start callback belongs to picture uploads; a wall post reports its result through the
    // alert.
    EXPECT_EQ(host.starts, 0);
}
