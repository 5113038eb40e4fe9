#include "Sharing/HttpRequest.h"
#include "Sharing/LoginRedirect.h"
#include "support/SharingTestServer.h"
#include "support/TestSupport.h"
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace {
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
    bool wait() { return TestSupport::spinUntil([this] { return finished || failed; }); }
};

struct HttpRequestTest : ::testing::Test {
    static void SetUpTestSuite() { TestHttps::Server::trustCertificate(); }
    TestHttps::Server server;
};
}

TEST_F(HttpRequestTest, SendsMultipartFormsOverHttps)
{
    server.setHandler([](const TestHttps::Request&) { return TestHttps::Response{201, "{\"ok\":true}"}; });
    HttpRequest r("POST", QUrl(server.base() + "/upload"));
    r.setHeader("X-Test", "1");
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
    EXPECT_EQ(qint64(got.body.size()), r.contentLength());
    ASSERT_FALSE(o.progress.isEmpty());
    EXPECT_EQ(o.progress.last(), r.contentLength());
}

TEST_F(HttpRequestTest, EveryAnswerFinishesAndOnlyMissingAnswersFail)
{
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
        ASSERT_TRUE(TestSupport::spinUntil([&] { return server.requestsTo("/hang").size() == 2; }));
        r.cancel();
        ASSERT_TRUE(o.wait());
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
    HttpRequest plain("POST", QUrl("http://127.0.0.1:9/upload"));
    Outcome o;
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
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(LoginRedirect, HandsOverTheRawQueryOfTheCallbackPathOnly)
{
    LoginRedirect redirect;
    ASSERT_TRUE(redirect.listen());
    const QUrl cb = redirect.callbackUrl();
    EXPECT_EQ(cb.host(), "127.0.0.1");
    QList<QByteArray> got;
    QObject::connect(&redirect, &LoginRedirect::callbackReceived, [&](const QByteArray& q) { got << q; });
    auto get = [&](const QByteArray& line) {
        QTcpSocket s;
        s.connectToHost("127.0.0.1", quint16(cb.port()));
        EXPECT_TRUE(s.waitForConnected(3000));
        s.write(line + "\r\nHost: x\r\n\r\n");
        TestSupport::spinUntil([&] { return s.bytesAvailable() > 0; }, 3000);
        return s.readAll();
    };
    const QByteArray ok = get("GET /callback?oauth_token=a%26b&oauth_verifier=v HTTP/1.1");
    EXPECT_TRUE(ok.startsWith("HTTP/1.1 200"));
    EXPECT_TRUE(ok.contains("location.hash")) << "the page moves a fragment answer into the query";
    EXPECT_TRUE(get("GET /other?x=1 HTTP/1.1").startsWith("HTTP/1.1 404"));
    EXPECT_TRUE(get("POST /callback?x=1 HTTP/1.1").startsWith("HTTP/1.1 405"));
    get("GET /callback HTTP/1.1");
    TestSupport::drainEvents();
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0], "oauth_token=a%26b&oauth_verifier=v");
}
