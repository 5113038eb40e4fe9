/*
 * Runs HttpRequest against a local HTTPS test server, and LoginRedirect over a plain TCP socket,
 * and checks both what reaches the other side and how the exchange ends. A request test sets the
 * server's handler, builds the request, attaches an Outcome and only then starts, spinning the
 * event loop until a signal arrives. It then compares the request's own state with what the server
 * recorded. That record grows through a test, so cases that share a server take the last entry or
 * the growth in the count.
 */
#include "Sharing/HttpRequest.h"
#include "Sharing/LoginRedirect.h"
#include "support/SharingTestServer.h"
#include "support/TestSupport.h"
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {
// Gathers the signals of one request. The connections capture this and have no context object, so
// an Outcome must stay where it is after watch, and the request must not emit once it is gone.
struct Outcome {
    bool finished = false;
    bool failed = false;
    HttpError error;
    QList<qint64> progress;
    void watch(HttpRequest& r)
    {
        QObject::connect(&r, &HttpRequest::finished, [this](HttpRequest*) { finished = true; });
        QObject::connect(&r, &HttpRequest::failed, [this](HttpRequest*, const HttpError& e) {
            failed = true;
            error = e;
        });
        QObject::connect(&r, &HttpRequest::bytesSentChanged, [this](qint64 sent, qint64) { progress << sent; });
    }
    // Either signal ends the wait, so true says only that the request has ended; the caller still
    // checks which way it went.
    bool wait() { return TestSupport::spinUntil([this] { return finished || failed; }); }
};

struct HttpRequestTest : ::testing::Test {
    // Trust has to be in place before the first request. It does not switch off the check of the
    // host name, which the localhost case below relies on.
    static void SetUpTestSuite() { TestHttps::Server::trustCertificate(); }
    // GoogleTest builds a new fixture for each test, so requests() starts empty and an exact count
    // such as 1 can be expected.
    TestHttps::Server server;
};
}

TEST_F(HttpRequestTest, SendsMultipartFormsOverHttps)
{
    server.setHandler([](const TestHttps::Request&) { return TestHttps::Response{201, "{\"ok\":true}"}; });
    HttpRequest r("POST", QUrl(server.base() + "/upload"));
    r.setHeader("X-Test", "1");
    // The ampersand and the quotes have a meaning in encoded forms and part headers, so this value
    // shows that it arrives unchanged.
    r.addField("caption", "Sunset & \"sea\"");
    r.setFile({"media", {}, {}, QByteArray(300000, 'j')});
    Outcome o;
    o.watch(r);
    r.start();
    ASSERT_TRUE(o.wait());
    ASSERT_TRUE(o.finished) << o.error.description.toStdString();
    EXPECT_EQ(r.statusCode(), 201);
    EXPECT_EQ(r.responseBody(), "{\"ok\":true}");
    ASSERT_EQ(server.requests().size(), 1);
    const TestHttps::Request& got = server.requests()[0];
    EXPECT_EQ(got.header("x-test"), "1");
    EXPECT_EQ(got.fields.value("caption"), "Sunset & \"sea\"");
    ASSERT_EQ(got.files.size(), 1);
    // A part without a name and type goes as "file", "application/octet-stream".
    EXPECT_EQ(got.files[0].name, "media");
    EXPECT_EQ(got.files[0].fileName, "file");
    EXPECT_EQ(got.files[0].contentType, "application/octet-stream");
    EXPECT_EQ(got.files[0].data.size(), 300000);
    // contentLength covers the whole multipart body with its boundaries and part headers, not just
    // the 300000 file bytes; the last progress report must reach the same figure.
    EXPECT_EQ(qint64(got.body.size()), r.contentLength());
    ASSERT_FALSE(o.progress.isEmpty());
    EXPECT_EQ(o.progress.last(), r.contentLength());
}

TEST_F(HttpRequestTest, EveryAnswerFinishesAndOnlyMissingAnswersFail)
{
    // The fourth value of a Response leaves /hang unanswered and the fifth drops the connection.
    // Other paths, /error among them, get a 500, which still counts as an answer and so must end
    // in finished.
    server.setHandler([](const TestHttps::Request& r) {
        if (r.path == "/hang") return TestHttps::Response{200, {}, {}, true};
        if (r.path == "/drop") return TestHttps::Response{200, {}, {}, false, true};
        return TestHttps::Response{500, "{\"error\":\"boom\"}"};
    });
    {
        HttpRequest r("GET", QUrl(server.base() + "/error"));
        r.addField("q", "a b");
        Outcome o;
        o.watch(r);
        r.start();
        ASSERT_TRUE(o.wait());
        EXPECT_TRUE(o.finished);
        EXPECT_EQ(r.statusCode(), 500);
        // In a GET the field travels in the query, with its space written as %20 and not as a plus
        // sign.
        EXPECT_EQ(server.requests().last().rawQuery, "q=a%20b");
    }
    {
        HttpRequest r("POST", QUrl(server.base() + "/hang"));
        r.setTimeout(300);
        Outcome o;
        o.watch(r);
        r.start();
        ASSERT_TRUE(o.wait());
        EXPECT_EQ(o.error.kind, HttpError::Timeout);
    }
    {
        HttpRequest r("POST", QUrl(server.base() + "/hang"));
        Outcome o;
        o.watch(r);
        r.start();
        // Two, because the timeout case above has already asked for /hang once. Waiting for the
        // server to see the request makes sure that cancel hits one under way, not one still
        // unsent.
        ASSERT_TRUE(TestSupport::spinUntil([&] { return server.requestsTo("/hang").size() == 2; }));
        r.cancel();
        ASSERT_TRUE(o.wait());
        // Only the failed signal fills error, so this also shows that cancelling is reported there
        // and does not end silently.
        EXPECT_TRUE(o.error.isCancelled());
    }
    {
        HttpRequest r("POST", QUrl(server.base() + "/drop"));
        Outcome o;
        o.watch(r);
        r.start();
        ASSERT_TRUE(o.wait());
        EXPECT_EQ(o.error.kind, HttpError::Network);
    }
}

TEST_F(HttpRequestTest, RefusesPlainHttpAndUntrustedCertificates)
{
    // Nothing has to listen on this port: the kind expected is Refused and not Network, so it is
    // the scheme that decides, not a failed connection.
    HttpRequest plain("POST", QUrl("http://127.0.0.1:9/upload"));
    Outcome o;
    // Watching comes before start so that a refusal reported at once is not missed.
    o.watch(plain);
    plain.start();
    ASSERT_TRUE(o.wait());
    EXPECT_EQ(o.error.kind, HttpError::Refused);

    // The same server under a name its certificate does not carry.
    HttpRequest wrongName("GET", QUrl(server.base().replace("127.0.0.1", "localhost") + "/x"));
    Outcome o2;
    o2.watch(wrongName);
    wrongName.start();
    ASSERT_TRUE(o2.wait());
    EXPECT_TRUE(o2.failed);
    // Neither request may show up here: with a certificate that does not match, the exchange has
    // to stop before any header or path is sent.
    EXPECT_TRUE(server.requests().isEmpty());
}

// A token or OAuth header goes along a redirect to the same scheme, host and port only; to
// another server (here another port) the request goes without it, or not at all when its body
// would go too.
TEST_F(HttpRequestTest, CredentialsFollowRedirectsOnlyToTheSameOrigin)
{
    TestHttps::Server other;
    auto redirect = [](int status, const QString& to) {
        TestHttps::Response r{status, {}};
        r.headers = {{"Location", to.toUtf8()}};
        return r;
    };
    server.setHandler([&](const TestHttps::Request& r) {
        // A relative Location, which has to be resolved against the address of the request before
        // the origins can be compared.
        if (r.path == "/same") return redirect(302, "/landing?x=1");
        if (r.path == "/away") return redirect(302, other.base() + "/landing");
        // A 307 repeats method and body, while after a 302 a POST goes on as a GET without its
        // form. So with credentials POST /away lands on the other server as a bare GET, but POST
        // /away307 is refused.
        if (r.path == "/away307") return redirect(307, other.base() + "/landing");
        if (r.path == "/plain") return redirect(302, "http://127.0.0.1:9/landing");
        return TestHttps::Response{200, "{\"here\":1}"};
    });
    other.setHandler([](const TestHttps::Request&) { return TestHttps::Response{200, "{\"there\":1}"}; });

    const struct {
        const char* what;
        const char* method;
        const char* path;
        bool credentials;
        bool followed;
        TestHttps::Server* landsOn; // where /landing is asked for
        bool landsWithCredentials;
        // Not read when landsOn is null, since the loop moves on before comparing it.
        const char* landingMethod;
    } cases[] = {
        {"same origin", "GET", "/same", true, true, &server, true, "GET"},
        {"another port", "GET", "/away", true, true, &other, false, "GET"},
        {"a form sent elsewhere as a GET", "POST", "/away", true, true, &other, false, "GET"},
        {"a form that would go elsewhere with its body", "POST", "/away307", true, false, nullptr, false, ""},
        {"no credentials: the body may go", "POST", "/away307", false, true, &other, false, "POST"},
        {"to plain HTTP", "GET", "/plain", true, false, nullptr, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both servers live through all the cases, so only the growth counts. After the first case
        // server has one /landing; in the second it still has one, which gives 0, while other goes
        // from 0 to 1.
        const qsizetype hereBefore = server.requestsTo("/landing").size(), thereBefore = other.requestsTo("/landing").size();
        HttpRequest r(c.method, QUrl(server.base() + c.path));
        if (c.credentials) {
            r.setHeader("Authorization", "Bearer secret-token");
            r.setHeader("X-Verify-Credentials-Authorization", "OAuth oauth_token=\"t\"");
        }
        // Not a credential, so it must arrive at either server; this shows that only the two
        // headers above are held back.
        r.setHeader("X-Plain", "kept");
        // In a POST this field is the body, the part that a 307 would pass on to the other server.
        r.addField("x_auth_password", "pw");
        Outcome o;
        o.watch(r);
        r.start();
        ASSERT_TRUE(o.wait());
        EXPECT_EQ(o.finished, c.followed) << o.error.description.toStdString();
        EXPECT_EQ(server.requestsTo("/landing").size() - hereBefore, c.landsOn == &server ? 1 : 0);
        EXPECT_EQ(other.requestsTo("/landing").size() - thereBefore, c.landsOn == &other ? 1 : 0);
        if (!c.landsOn) {
            EXPECT_EQ(o.error.kind, HttpError::Refused);
            continue;
        }
        // A copy, so it stays valid even if requestsTo returns a temporary list.
        const TestHttps::Request landed = c.landsOn->requestsTo("/landing").last();
        EXPECT_EQ(landed.method, c.landingMethod);
        EXPECT_EQ(landed.header("x-plain"), "kept");
        // The header must be empty exactly when no credentials should land, which includes the
        // case that never set them.
        EXPECT_EQ(landed.header("authorization").isEmpty(), !c.landsWithCredentials);
        EXPECT_EQ(landed.header("x-verify-credentials-authorization").isEmpty(), !c.landsWithCredentials);
        EXPECT_EQ(r.statusCode(), 200);
    }
}

// A huge answer is refused as soon as it passes what the request expects, and a server that
// sends a byte now and then cannot hold the request past its deadline.
TEST_F(HttpRequestTest, AnswersHaveASizeCapAndTheExchangeADeadline)
{
    const QByteArray huge(3 * 1024 * 1024, 'x');
    server.setHandler([&](const TestHttps::Request& r) {
        if (r.path == "/huge") return TestHttps::Response{200, huge};
        if (r.path == "/uploaded") return TestHttps::Response{200, QByteArray(300 * 1024, 'u')};
        TestHttps::Response drip{200, QByteArray(200, 'd')};
        drip.dripMs = 50;
        return drip;
    });
    const struct {
        const char* what;
        const char* path;
        qint64 cap; // 0: the request's own
        // A file lowers the request's own cap: 300 KB, 307200 bytes, passes without one and is
        // refused with one. So the default is below 307200 with a file, and from there up to less
        // than 3145728 without.
        bool withFile;
        HttpError::Kind expected; // None: finished
    } cases[] = {
        {"3 MB for a JSON reply", "/huge", 0, false, HttpError::TooLarge},
        {"3 MB when 4 MB are expected", "/huge", 4 * 1024 * 1024, false, HttpError::None},
        {"300 KB for an upload's answer", "/uploaded", 0, true, HttpError::TooLarge},
        {"300 KB for a JSON reply", "/uploaded", 0, false, HttpError::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest r("POST", QUrl(server.base() + c.path));
        if (c.cap > 0) r.setMaxResponseBytes(c.cap);
        if (c.withFile) r.setFile({"media", {}, {}, QByteArray(1000, 'j')});
        Outcome o;
        o.watch(r);
        r.start();
        ASSERT_TRUE(o.wait());
        EXPECT_EQ(o.finished, c.expected == HttpError::None) << o.error.description.toStdString();
        if (c.expected != HttpError::None) EXPECT_EQ(o.error.kind, c.expected);
    }

    // 200 bytes 50 ms apart take 10 s. The gaps never reach the inactivity timeout, which is
    // longer than the whole deadline: only the deadline can end the exchange before the server
    // has sent everything.
    HttpRequest r("GET", QUrl(server.base() + "/drip"));
    r.setTimeout(60000);
    // At 50 ms a byte, 1500 ms lets through about 30 of the 200 bytes.
    r.setDeadline(1500);
    Outcome o;
    o.watch(r);
    r.start();
    ASSERT_TRUE(o.wait());
    EXPECT_TRUE(o.failed) << "the drip ran to its end";
    EXPECT_EQ(o.error.kind, HttpError::Timeout);
    EXPECT_EQ(o.error.description, "The server did not answer in time");
}

// Speaks raw HTTP so that the method, path and escapes go out exactly as written. Of the four
// requests only the first may emit callbackReceived: the second has another path, the third
// another method and the last no query.
TEST(LoginRedirect, HandsOverTheRawQueryOfTheCallbackPathOnly)
{
    LoginRedirect redirect;
    ASSERT_TRUE(redirect.listen());
    const QUrl cb = redirect.callbackUrl();
    EXPECT_EQ(cb.host(), "127.0.0.1");
    QList<QByteArray> got;
    QObject::connect(&redirect, &LoginRedirect::callbackReceived, [&](const QByteArray& q) { got << q; });
    // The redirect lives in this thread, so it can only answer while the event loop spins. A
    // blocking read here would wait for an answer that could not be produced.
    auto get = [&](const QByteArray& line) {
        QTcpSocket s;
        s.connectToHost("127.0.0.1", quint16(cb.port()));
        EXPECT_TRUE(s.waitForConnected(3000));
        s.write(line + "\r\nHost: x\r\n\r\n");
        TestSupport::spinUntil([&] { return s.bytesAvailable() > 0; });
        return s.readAll();
    };
    // The %26 must stay escaped. Decoded too early, a&b would split the token into two parameters.
    const QByteArray ok = get("GET /callback?oauth_token=a%26b&oauth_verifier=v HTTP/1.1");
    EXPECT_TRUE(ok.startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(ok.contains("location.hash")) << "the page moves a fragment answer into the query";
    EXPECT_TRUE(get("GET /other?x=1 HTTP/1.1").startsWith("HTTP/1.1 404"));
    EXPECT_TRUE(get("POST /callback?x=1 HTTP/1.1").startsWith("HTTP/1.1 405"));
    get("GET /callback HTTP/1.1");
    // Lets a late signal from the last requests arrive before they are counted.
    TestSupport::drainEvents();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], "oauth_token=a%26b&oauth_verifier=v");
}
