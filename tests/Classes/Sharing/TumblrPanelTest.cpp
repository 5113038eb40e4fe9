/*
 * Takes the Tumblr panel through its whole life against a local server: OAuth 1 login by way of
 * the browser, the list of blogs, the photo post, refusal, cancelling and reuse of a stored login.
 * The server answers only requests signed with the right keys, so an answer also proves the
 * signature. The login runs from request token to browser redirect to access token, and each step
 * needs the values of the one before. Tests steer the server through postStatus and hangPost and
 * read the outcome from TumblrHost, the alerts and the keychain.
 */
#include "Additional/Controls/QDButton.h"
#include "Sharing/OAuth1BrowserLogin.h"
#include "Sharing/QDTumblrViewController.h"
#include "SharingFixture.h"
#include <QImage>
#include <QLabel>

namespace {
// Plays the window around the panel: supplies the picture and counts what the panel reports. It is
// held by pointer, so tests declare it before the panel to have it destroyed after the panel.
struct TumblrHost : QDTumblrViewControllerDelegate, QDTumblrViewControllerDataSource {
    ImagePtr picture = solidPicture(50, 40);
    int starts = 0, finishes = 0, loginChanges = 0;
    QList<unsigned> percents;
    void qdTumblrViewControllerWantsRelease(QDTumblrViewController*) override {}
    void qdStartUpladingTumblrViewController(QDTumblrViewController*) override { ++starts; }
    void qdFinishUpladingTumblrViewController(QDTumblrViewController*) override { ++finishes; }
    void qdUpladingTumblrViewController(QDTumblrViewController*, unsigned p) override { percents << p; }
    void qdTumblrControllerDidChangeLogin(QDTumblrViewController*) override { ++loginChanges; }
    ImagePtr imageForTumblrUpload() override { return picture; }
};

// Tumblr's OAuth endpoints and API: every request must be signed with the secrets of its step.
struct TumblrPanelTest : SharingFixture {
    // Status of the answer to a post. Below 300 the body reports success; otherwise it carries the
    // error text "Posting limit reached".
    int postStatus = 201;
    // When true, a post reaches the server but is left without an answer, which keeps the upload
    // pending until it is cancelled.
    bool hangPost = false;
    void SetUp() override
    {
        SharingFixture::SetUp();
        pointAtServer({SharingSettings::kTumblrWebBaseURL, SharingSettings::kTumblrAPIBaseURL});
        setting(SharingSettings::kTumblrConsumerKey, "tck");
        setting(SharingSettings::kTumblrConsumerSecret, "tcs");
        // The handler reads postStatus and hangPost at each request, so a test can change them
        // between two uploads.
        server->setHandler([this](const TestHttps::Request& r) {
            const QString base = server->base();
            const QByteArray auth = r.header("authorization");
            if (r.path == "/oauth/request_token") {
                // No token exists yet, so both token arguments are empty and the signature rests
                // on the consumer key and secret alone. The callback must point at this machine,
                // where the panel waits for the browser.
                const auto c = TestHttps::checkOAuth("POST", base + r.path, {}, auth, "tck", "tcs", {}, {});
                if (!c.ok || !c.oauth.value("oauth_callback").startsWith("http://127.0.0.1:")) return TestHttps::Response{401, "no"};
                return TestHttps::Response{200, "oauth_token=rt&oauth_token_secret=rts&oauth_callback_confirmed=true", "text/plain"};
            }
            if (r.path == "/oauth/access_token") {
                // From here the temporary pair rt and rts signs the request. The verifier "ver"
                // reaches the panel only through the browser redirect, so this step fails if the
                // redirect was not read.
                const auto c = TestHttps::checkOAuth("POST", base + r.path, {}, auth, "tck", "tcs", "rt", "rts");
                if (!c.ok || c.oauth.value("oauth_verifier") != "ver") return TestHttps::Response{401, "no"};
                return TestHttps::Response{200, "oauth_token=at&oauth_token_secret=ats", "text/plain"};
            }
            if (r.path == "/v2/user/info") {
                if (!TestHttps::checkOAuth("POST", base + r.path, {}, auth, "tck", "tcs", "at", "ats").ok)
                    return TestHttps::Response{401, R"({"meta":{"status":401,"msg":"Unauthorized"}})"};
                // The first name contains slashes and dots that would lead the post to another
                // address; the second is an ordinary name.
                return TestHttps::Response{200, R"({"response":{"user":{"blogs":[{"name":"../../v2/user","title":"Evil"},)"
                                                R"({"name":"sunny-days","title":"Sunny Days"}]}}})"};
            }
            if (r.path == "/v2/blog/sunny-days.tumblr.com/post") {
                if (hangPost) return TestHttps::Response{200, {}, {}, true};
                // The signature covers the type and the caption but not the picture, so only these
                // two go into the check.
                QMultiMap<QString, QString> signedFields{{"type", r.fields.value("type")}, {"caption", r.fields.value("caption")}};
                const auto c = TestHttps::checkOAuth("POST", base + r.path, signedFields, auth, "tck", "tcs", "at", "ats");
                // There must be exactly one file, named "data", and its bytes must decode as a
                // JPEG.
                const bool form = r.fields.value("type") == "photo" && r.files.size() == 1 && r.files[0].name == "data" &&
                                  !QImage::fromData(r.files[0].data, "JPEG").isNull();
                if (!c.ok || !form) return TestHttps::Response{401, R"({"meta":{"status":401,"msg":"Not Authorized"}})"};
                return TestHttps::Response{postStatus, postStatus < 300 ? QByteArray(R"({"meta":{"status":201}})")
                                                                        : QByteArray(R"({"errors":[{"message":"Posting limit reached"}]})")};
            }
            // A post to a wrong blog address ends here and so cannot pass for a success.
            return TestHttps::Response{404, "{}"};
        });
    }

    // Opens a panel and carries its login through the browser.
    std::unique_ptr<QDTumblrViewController> loggedIn(TumblrHost& host)
    {
        // Returns null if neither a browser call nor a stored login shows up in time. Callers must
        // empty browserOpened before a second login, because an old entry would end the first wait
        // at once.
        auto p = std::make_unique<QDTumblrViewController>();
        p->setDelegate(&host);
        p->setDataSource(&host);
        p->run();
        if (!TestSupport::spinUntil([&] { return !browserOpened.isEmpty() || p->isLoggedIn(); }, 30000)) return nullptr;
        // With a stored login the browser step is skipped, as no redirect is expected.
        if (!p->isLoggedIn()) followRedirect(p->login()->callbackUrl(), "oauth_token=rt&oauth_verifier=ver");
        // The result of this wait is not passed on, so callers check canUpload() or the blog list
        // themselves.
        TestSupport::spinUntil([&] { return !p->availableBlogs().isEmpty(); }, 30000);
        return p;
    }
};
}

// Runs one complete login and post, then opens a second panel that has to live on what the first
// one stored.
TEST_F(TumblrPanelTest, LogsInInTheBrowserAndPostsToTheChosenBlog)
{
    TumblrHost host;
    QDTumblrViewController panel;
    panel.setDelegate(&host);
    panel.setDataSource(&host);
    panel.run();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !browserOpened.isEmpty(); }, 30000));
    EXPECT_EQ(browserOpened[0].toString(), server->base() + "/oauth/authorize?oauth_token=rt");
    // Nothing can go out before the login is done.
    EXPECT_FALSE(panel.canUpload());
    // Called although canUpload() is false, to show that the operation itself refuses and does not
    // rely on a disabled button.
    panel.performOperation();
    EXPECT_EQ(host.starts, 0);

    // A return for another login's token changes nothing.
    const QUrl cb = panel.login()->callbackUrl();
    // The wrong token still gets a 200 answer, and the panel goes on listening, so the right
    // redirect below can use the same address.
    ASSERT_TRUE(followRedirect(cb, "oauth_token=other&oauth_verifier=ver"));
    TestSupport::drainEvents();
    EXPECT_TRUE(server->requestsTo("/oauth/access_token").isEmpty());

    ASSERT_TRUE(followRedirect(cb, "oauth_token=rt&oauth_verifier=ver"));
    // True only after the access token has been fetched and the blogs have arrived, so the list
    // can be read right after it.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return panel.canUpload(); }, 30000));
    // The blog whose name would change the upload address is left out.
    ASSERT_EQ(panel.availableBlogs().size(), 1);
    EXPECT_EQ(panel.blogComboBox()->text().trimmed(), "Sunny Days");
    EXPECT_EQ(Keychain::readPasswordAndWait(kTumblrTokenKeyItem), QString("at"));
    EXPECT_EQ(Keychain::readPasswordAndWait(kTumblrTokenSecretItem), QString("ats"));
    // The token secret belongs in the keychain and must not turn up in the plain defaults file.
    EXPECT_FALSE(defaultsFile().contains("ats"));
    EXPECT_GT(host.loginChanges, 0);

    // The "&" would split the form field or spoil the signature if it were not encoded the same
    // way in both.
    panel.captionTextField()->setText("Evening light & sea");
    panel.performOperation();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return host.finishes == 1; }, 30000));
    EXPECT_EQ(host.starts, 1);
    EXPECT_TRUE(document.alerts.isEmpty()) << document.alerts.join(";").toStdString();
    const auto posts = server->requestsTo("/v2/blog/sunny-days.tumblr.com/post");
    ASSERT_EQ(posts.size(), 1);
    EXPECT_EQ(posts[0].fields.value("caption"), "Evening light & sea");
    // The total is the whole body, so the last report is 100 %.
    ASSERT_FALSE(host.percents.isEmpty());
    EXPECT_EQ(host.percents.last(), 100u);

    // A stored login is used at the next opening, without the browser; a stored blog index
    // beyond the list falls back to the first blog.
    UserDefaults::standard().setObject(7, kBlogsPopoverSelectedCellKey);
    // Emptied so that loggedIn waits for the new panel, and so that any browser call seen below is
    // a new one.
    browserOpened.clear();
    TumblrHost host2;
    auto again = loggedIn(host2);
    ASSERT_TRUE(again);
    EXPECT_TRUE(browserOpened.isEmpty());
    EXPECT_EQ(again->chosenBlogIndex(), 0);
    EXPECT_TRUE(again->canUpload());
}

// Covers an upload the server refuses, one cancelled halfway, and a stored login that is no longer
// accepted.
TEST_F(TumblrPanelTest, RefusedPostsAndCancelledUploads)
{
    TumblrHost host;
    auto p = loggedIn(host);
    ASSERT_TRUE(p && p->canUpload());
    postStatus = 400;
    p->performOperation();
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(document.alerts, QStringList{"Posting limit reached"});
    // A refused upload is reported as finished too; otherwise the progress dialog would stay open.
    EXPECT_EQ(host.finishes, 1);

    document.alerts.clear();
    hangPost = true;
    p->performOperation();
    // The refused post above was the first, so a count of 2 means that the hanging one has arrived
    // and there is something to cancel.
    ASSERT_TRUE(TestSupport::spinUntil([&] { return server->requestsTo("/v2/blog/sunny-days.tumblr.com/post").size() == 2; }, 30000));
    p->cancelRequest();
    // The condition never holds, so this simply runs the event loop for 300 ms and gives a late
    // alert time to appear.
    TestSupport::spinUntil([] { return false; }, 300);
    EXPECT_TRUE(document.alerts.isEmpty());

    // A refused stored login starts a new one.
    Keychain::writePasswordAndWait(kTumblrTokenSecretItem, "revoked");
    browserOpened.clear();
    TumblrHost host2;
    QDTumblrViewController again;
    again.setDelegate(&host2);
    again.run();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return !browserOpened.isEmpty(); }, 30000));
    EXPECT_FALSE(again.canUpload());
    // The rejected token has been removed, so it will not be tried again at the next opening.
    EXPECT_EQ(Keychain::readPasswordAndWait(kTumblrTokenKeyItem), std::nullopt);
}
