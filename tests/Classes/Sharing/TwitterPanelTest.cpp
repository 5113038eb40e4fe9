/*
 * Tests the Twitter panel against a local server that plays both Twitter and TwitPic. A picture
 * upload is a chain: name and password are exchanged for a token, the picture goes to TwitPic, and
 * the address it returns is tweeted. A preset code skips the middle step. Each link depends on the
 * one before, so the tests check both the outcome and that nothing later was sent after a failure.
 * TwitterHost records the panel's reports, and statuses holds the tweets that were accepted.
 */
#include "Sharing/QDTwitterViewController.h"
#include "SharingFixture.h"
#include <QImage>

namespace {
// Plays the window around the panel: hands out the picture and the preset, and records starts,
// finishes, percentages and password changes.
struct TwitterHost : QDTwitterViewControllerDelegate, QDTwitterViewControllerDataSource {
    ImagePtr picture = solidPicture(64, 48);
    int starts = 0, finishes = 0, changes = 0;
    QList<unsigned> percents;
    bool released = false;
    void qdTwitterViewControllerWantsRelease(QDTwitterViewController*) override { released = true; }
    void qdStartUpladingTwitterViewController(QDTwitterViewController*) override { ++starts; }
    void qdFinishUpladingTwitterViewController(QDTwitterViewController*) override { ++finishes; }
    void qdUpladingTwitterViewController(QDTwitterViewController*, unsigned p) override { percents << p; }
    void qdTwitterControllerDidChangePassword(QDTwitterViewController*) override { ++changes; }
    ImagePtr imageForTwitPicUpload() override { return picture; }
    // The tweet joins this prefix and the code below with a colon and a space, as "My preset:
    // AB12CD".
    QString presetCodePrefixToPostOnTwitter() override { return "My preset"; }
    QString presetCodeToPostOnTwitter() override { return "AB12CD"; }
};

// Twitter and TwitPic as far as the panel meets them: xAuth, OAuth Echo, the upload form and
// status updates, each refused unless signed with the right secrets.
struct TwitterPanelTest : SharingFixture {
    // The url in this answer is what ends up in the tweet. Tests replace the text together with
    // twitPicStatus to play a refusal.
    QString twitPicAnswer = R"({"url":"https://twitpic.example/abc"})";
    int twitPicStatus = 200;
    // When true, a picture upload gets no answer, which leaves it to a timeout or a cancel to end
    // it.
    bool hangTwitPic = false;
    // Filled only after the signature has been accepted, so an entry here is a tweet that was
    // properly signed.
    QStringList statuses;

    void SetUp() override
    {
        SharingFixture::SetUp();
        pointAtServer({SharingSettings::kTwitterAPIBaseURL, SharingSettings::kTwitPicAPIBaseURL});
        setting(SharingSettings::kTwitterConsumerKey, "ck");
        setting(SharingSettings::kTwitterConsumerSecret, "cs");
        setting(SharingSettings::kTwitPicAPIKey, "tpk");
        // The handler looks at the fixture's fields on every request, so changing them affects the
        // next upload without a new server.
        server->setHandler([this](const TestHttps::Request& r) {
            const QString base = server->base();
            if (r.path == "/oauth/access_token") {
                // The form fields are part of the signature and no token exists yet. The password
                // has a space and an "&", so form and signature must both encode it correctly to
                // be accepted.
                const auto c = TestHttps::checkOAuth("POST", base + "/oauth/access_token", r.fields, r.header("authorization"),
                                                     "ck", "cs", {}, {});
                if (!c.ok || r.fields.value("x_auth_mode") != "client_auth" || r.fields.value("x_auth_username") != "ann" ||
                    r.fields.value("x_auth_password") != "s3 cret&")
                    return TestHttps::Response{401, "Invalid credentials"};
                return TestHttps::Response{200, "oauth_token=at&oauth_token_secret=ats&screen_name=ann", "text/plain"};
            }
            if (r.path == "/2/upload.json") {
                if (hangTwitPic) return TestHttps::Response{200, {}, {}, true};
                // OAuth Echo: the panel signs a GET of this address but does not send it. It
                // passes the signature to TwitPic in a header, so TwitPic can confirm the user
                // without seeing the token secret.
                const QString verify = base + "/1/account/verify_credentials.json";
                const auto echo = TestHttps::checkOAuth("GET", verify, {}, r.header("x-verify-credentials-authorization"), "ck",
                                                        "cs", "at", "ats");
                const bool form = r.fields.value("key") == "tpk" && r.files.size() == 1 && r.files[0].name == "media" &&
                                  !QImage::fromData(r.files[0].data, "JPEG").isNull();
                // The second header must name exactly the address that was signed, or the
                // signature could not be checked against it.
                if (!echo.ok || r.header("x-auth-service-provider") != verify.toUtf8() || !form)
                    return TestHttps::Response{401, R"({"errors":[{"code":401,"message":"Could not authenticate you"}]})"};
                return TestHttps::Response{twitPicStatus, twitPicAnswer.toUtf8()};
            }
            if (r.path == "/1/statuses/update.json") {
                // The status text is among the signed fields, so a tweet altered after signing
                // would be refused.
                const auto c = TestHttps::checkOAuth("POST", base + "/1/statuses/update.json", r.fields, r.header("authorization"),
                                                     "ck", "cs", "at", "ats");
                if (!c.ok) return TestHttps::Response{401, "{}"};
                statuses << r.fields.value("status");
                return TestHttps::Response{200, "{}"};
            }
            return TestHttps::Response{404, "{}"};
        });
    }

    // Builds a panel for the given operation with name and password already entered. The host has
    // to outlive the returned panel, which keeps a pointer to it.
    std::unique_ptr<QDTwitterViewController> panel(TwitterHost& host, int operation, const QString& name, const QString& password)
    {
        auto p = std::make_unique<QDTwitterViewController>(operation);
        p->setDelegate(&host);
        p->setDataSource(&host);
        // Builds the view, and with it the text fields used next. The delegate is already set, so
        // the host hears of the typed password.
        p->view();
        // Replaces a name that the panel may have filled in from an earlier upload in the same
        // test.
        p->usernameTextField()->setText(name);
        // Replacing the empty range at 0 inserts the text, much as typing into the empty field
        // would.
        p->passwordTextField()->replaceRange(0, 0, password);
        return p;
    }
};
}

// Follows a successful upload from login to tweet, then checks what is kept afterwards and what a
// newly opened panel shows.
TEST_F(TwitterPanelTest, LogsInUploadsToTwitPicAndTweetsTheAddress)
{
    TwitterHost host;
    auto p = panel(host, kSharingOperationUploadPicture, "ann", "s3 cret&");
    EXPECT_TRUE(p->canUpload());
    EXPECT_GT(host.changes, 0);
    bool posted = false;
    // The tweet is the last step, so this signal marks the end of the chain. A report of failure
    // leaves posted false, and the wait below then fails with the alerts as its message.
    QObject::connect(p.get(), &QDTwitterViewController::statusPosted, [&](bool ok) { posted = ok; });
    p->performOperation();
    ASSERT_TRUE(TestSupport::spinUntil([&] { return posted; }, 30000)) << document.alerts.join(";").toStdString();
    EXPECT_EQ(statuses, QStringList{"Made with Lumivane https://twitpic.example/abc"});
    EXPECT_EQ(host.starts, 1);
    EXPECT_EQ(host.finishes, 1);
    ASSERT_FALSE(host.percents.isEmpty());
    // Progress starts at 1 or more and ends at 100, so a bare 0 is not reported.
    EXPECT_GE(host.percents.first(), 1u);
    EXPECT_EQ(host.percents.last(), 100u);
    EXPECT_TRUE(document.alerts.isEmpty());
    // The name is remembered, the password nowhere.
    EXPECT_EQ(UserDefaults::standard().stringForKey(k_Twitter_User_Name_Key), "ann");
    EXPECT_TRUE(UserDefaults::standard().boolForKey(kTwitterHaveCachedTokenKey));
    // Looks for the start of the password, which would be found even if the space and "&" after it
    // were stored encoded.
    EXPECT_FALSE(defaultsFile().contains("s3"));
    EXPECT_EQ(Keychain::readPasswordAndWait(k_Twitter_User_Password_Key), std::nullopt);
    // No secret in any address.
    for (const auto& r : server->requests()) EXPECT_FALSE(r.target.contains("s3") || r.target.contains("ats"));

    // Reopened, the name is filled in and the password asked again.
    TwitterHost again;
    // No password was stored, so this panel cannot upload although the name is there.
    QDTwitterViewController second(kSharingOperationUploadPicture);
    second.view();
    EXPECT_EQ(second.usernameTextField()->text(), "ann");
    EXPECT_FALSE(second.canUpload());
}

// With this operation the panel hides the tweet field and sends the host's preset as the text.
TEST_F(TwitterPanelTest, PresetCodeIsTweetedWithoutTwitPic)
{
    TwitterHost host;
    auto p = panel(host, kSharingOperationPostPresetCode, "ann", "s3 cret&");
    EXPECT_TRUE(p->tweetTextField()->isHidden());
    EXPECT_EQ(p->sendTweetButton()->title(), "Post Preset");
    p->sendTweetButton()->click();
    // The success message comes after the tweet was accepted, so statuses can be read once it has
    // appeared.
    ASSERT_TRUE(waitForAlert());
    EXPECT_EQ(document.alerts, QStringList{"Preset successfully uploaded"});
    EXPECT_EQ(statuses, QStringList{"My preset: AB12CD"});
    // Start reports belong to picture uploads; a preset on its own must not open the progress
    // dialog.
    EXPECT_EQ(host.starts, 0);
    EXPECT_TRUE(server->requestsTo("/2/upload.json").isEmpty());
}

// Each row gives a login, the alert it must cause and the number of token requests it may cost.
TEST_F(TwitterPanelTest, RefusedOrInvalidLoginsSendNothingFurther)
{
    const QString failed = ServiceUtils::loadStringsTable().value("kStringTwitterImageUploadFailed").toString();
    const QString invalid = ServiceUtils::loadStringsTable().value("kStringTwitterInvalidUserInput").toString();
    struct Case {
        QString name, password, alert;
        int loginRequests;
    };
    // A wrong password and an empty name are both sent and refused by the server, one request
    // each. The name with a leading space is stopped by the panel, so it costs none and gets a
    // different alert.
    const Case cases[] = {{"ann", "wrong", failed, 1}, {"", "s3 cret&", failed, 1}, {" ann", "s3 cret&", invalid, 0}};
    for (const Case& c : cases) {
        document.alerts.clear();
        // The server's list of requests grows through the whole loop, so only the difference
        // belongs to this row.
        const qsizetype before = server->requestsTo("/oauth/access_token").size();
        TwitterHost host;
        auto p = panel(host, kSharingOperationUploadPicture, c.name, c.password);
        p->performOperation();
        ASSERT_TRUE(waitForAlert()) << c.name.toStdString();
        EXPECT_EQ(document.alerts, QStringList{c.alert});
        EXPECT_EQ(server->requestsTo("/oauth/access_token").size() - before, c.loginRequests);
        EXPECT_EQ(host.starts, 0);
    }
    EXPECT_TRUE(server->requestsTo("/2/upload.json").isEmpty());
}

// Three ways for the picture step to go wrong, each in its own block so that its panel is gone
// before the next one starts.
TEST_F(TwitterPanelTest, TwitPicErrorsTimeoutAndCancel)
{
    {
        twitPicStatus = 400;
        twitPicAnswer = R"({"errors":[{"code":400,"message":"The picture is too big"}]})";
        TwitterHost host;
        auto p = panel(host, kSharingOperationUploadPicture, "ann", "s3 cret&");
        p->performOperation();
        ASSERT_TRUE(waitForAlert());
        // The message from TwitPic's answer is shown as it is, in place of a general failure text.
        EXPECT_EQ(document.alerts, QStringList{"The picture is too big"});
        EXPECT_EQ(host.finishes, 1);
        // Without a picture address there is nothing to tweet, so the chain has to stop here.
        EXPECT_TRUE(statuses.isEmpty());
    }
    // Stays on for both blocks below: the first lets the request run out of time, the second
    // cancels it.
    hangTwitPic = true;
    {
        document.alerts.clear();
        // Far shorter than the 30 seconds waitForAlert allows, so the request gives up well before
        // the test does. It is set before the panel sends anything.
        HttpRequest::setDefaultTimeout(3000);
        TwitterHost host;
        auto p = panel(host, kSharingOperationUploadPicture, "ann", "s3 cret&");
        p->performOperation();
        ASSERT_TRUE(waitForAlert());
        EXPECT_EQ(document.alerts, QStringList{"Error: The server did not answer in time"});
        EXPECT_EQ(host.finishes, 1);
    }
    {
        document.alerts.clear();
        // Back to 20 seconds, so that the timeout cannot fire during the 300 ms of quiet below and
        // be mistaken for a failed cancel.
        HttpRequest::setDefaultTimeout(20000);
        TwitterHost host;
        auto p = panel(host, kSharingOperationUploadPicture, "ann", "s3 cret&");
        const qsizetype before = server->requestsTo("/2/upload.json").size();
        p->performOperation();
        // Waits until the picture request has arrived. Cancelling sooner would hit the login step
        // instead of the upload.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return server->requestsTo("/2/upload.json").size() > before; }, 30000));
        p->cancelRequest();
        TestSupport::spinUntil([] { return false; }, 300);
        EXPECT_TRUE(document.alerts.isEmpty()) << "a cancelled upload says nothing";
        // Unlike a refusal or a timeout, a cancel is not reported as finished, because the side
        // that cancelled already knows.
        EXPECT_EQ(host.finishes, 0);
    }
}
