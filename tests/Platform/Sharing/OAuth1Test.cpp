/*
 * Checks request signing against a published example, then against the test server's own checker,
 * and finally the parsing of token answers. The example passes a fixed nonce and timestamp, as the
 * signature depends on both; the second test leaves them out to get fresh ones.
 */
#include "Sharing/OAuth1.h"
#include "support/SharingTestServer.h"
#include <gtest/gtest.h>

// The worked example request of RFC 5849 (photos.example.net).
TEST(OAuth1, SignsTheRfc5849Example)
{
    const QUrl url("http://photos.example.net/photos?file=vacation.jpg&size=original");
    // In order: consumer key, consumer secret, token, token secret.
    const OAuth1Credentials c{"dpx95u4j0o4d8s18", "kd24iq12o263ja94", "nnpp935s01sl7vtp", "pfsferu6ol9j7j98"};
    const OAuth1::Parameters p = OAuth1::protocolParameters(c, {}, "kllo9940pd9333jh", "1191242096");
    EXPECT_EQ(OAuth1::signature("GET", url, p, c), QByteArray("tR3+Ty81lMeYAr/Fid0kMTYa/WM="));

    // The header carries the same signature, and a service's own check accepts it.
    const QByteArray header = OAuth1::authorizationHeader("GET", url, {}, c, {}, "http://photos.example.net/",
                                                          "kllo9940pd9333jh", "1191242096");
    EXPECT_TRUE(header.startsWith("OAuth realm=\"http%3A%2F%2Fphotos.example.net%2F\", "));
    // The signature is Base64, so in the header its + becomes %2B, its / becomes %2F and its =
    // becomes %3D.
    EXPECT_TRUE(header.contains("oauth_signature=\"tR3%2BTy81lMeYAr%2FFid0kMTYa%2FWM%3D\"")) << header.constData();
    const QMultiMap<QString, QString> query{{"file", "vacation.jpg"}, {"size", "original"}};
    const auto check = TestHttps::checkOAuth("GET", "http://photos.example.net/photos", query, header, c.consumerKey,
                                             c.consumerSecret, c.token, c.tokenSecret);
    EXPECT_TRUE(check.ok) << check.why.toStdString();
}

TEST(OAuth1, SignsBodyFieldsAndFreshNonces)
{
    const QUrl url("https://api.example.com/oauth/access_token");
    const OAuth1Credentials consumer{"key", "secret", {}, {}};
    // The password holds the characters that break a signature if they are not escaped: an
    // ampersand, an equals sign, a space and a plus.
    const OAuth1::Parameters fields{{"x_auth_mode", "client_auth"}, {"x_auth_password", "p&ss=w rd+"}, {"x_auth_username", "ann"}};
    const QByteArray a = OAuth1::authorizationHeader("POST", url, fields, consumer);
    const QByteArray b = OAuth1::authorizationHeader("POST", url, fields, consumer);
    EXPECT_NE(TestHttps::parseAuthorization(a).value("oauth_nonce"), TestHttps::parseAuthorization(b).value("oauth_nonce"));
    // Without a token the parameter is left out altogether, not sent empty.
    EXPECT_FALSE(a.contains("oauth_token="));
    EXPECT_FALSE(a.contains("p&ss")) << "form fields are signed, never sent in the header";
    QMultiMap<QString, QString> body;
    for (auto it = fields.begin(); it != fields.end(); ++it) body.insert(it.key(), it.value().toString());
    EXPECT_TRUE(TestHttps::checkOAuth("POST", url.toString(), body, a, "key", "secret", {}, {}).ok);
    // Changing one field after signing must spoil the check, which proves that body fields are
    // part of what is signed.
    body.replace("x_auth_username", "bob");
    EXPECT_FALSE(TestHttps::checkOAuth("POST", url.toString(), body, a, "key", "secret", {}, {}).ok);
}

TEST(OAuth1, ReadsTokenAnswers)
{
    // Pairs are split before they are decoded, so x%26y stays one value and becomes x&y. A plus
    // becomes a space, and a piece without an equals sign is dropped.
    const auto a = OAuth1::parseFormAnswer("oauth_token=ab%3Dc&oauth_token_secret=x%26y&fullname=Ann+Lee&broken\n");
    EXPECT_EQ(a.value("oauth_token"), "ab=c");
    EXPECT_EQ(a.value("oauth_token_secret"), "x&y");
    EXPECT_EQ(a.value("fullname"), "Ann Lee");
    EXPECT_FALSE(a.contains("broken"));
}
