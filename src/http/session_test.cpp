// The connection object without its exchanges, and cookie text.
#include "http/session.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/loopback/loopback_test_server.h"

namespace {

using Http::Session;

TEST(CrackUri, TakesAUrlApart) {
    std::u16string scheme, host, path;
    uint16_t port = 0;
    Session::Credentials credentials;
    Session::CrackUri(u"HTTPS://alice:secret@Host.example:8443///a/b//?q=1#f", &scheme, &host, &port,
                      &credentials, &path);
    EXPECT_EQ(scheme, u"https://");
    EXPECT_EQ(port, 8443);
    EXPECT_EQ(credentials.user, u"alice");
    EXPECT_EQ(credentials.password, u"secret");
    EXPECT_EQ(path, u"a/b");
}

TEST(CrackUri, GivesAnEmptyPathForSlashesAndTheSchemesPort) {
    std::u16string path = u"old";
    uint16_t port = 0;
    Session::CrackUri(u"http://host///", nullptr, nullptr, &port, nullptr, &path);
    EXPECT_EQ(path, u"");
    EXPECT_EQ(port, 80);
}

TEST(CrackUri, RefusesOtherSchemesWithWords) {
    try {
        Session::CrackUri(u"ftp://host/", nullptr, nullptr, nullptr, nullptr, nullptr);
        FAIL() << "no exception";
    } catch (const Exception& failure) {
        EXPECT_EQ(failure.message, u"Internet scheme should be either HTTP or HTTPS");
    }
    EXPECT_THROW(Session::CrackUri(u"", nullptr, nullptr, nullptr, nullptr, nullptr), ApiException);
    const std::u16string too_long = u"http://host/" + std::u16string(3000, u'a');
    EXPECT_THROW(Session::CrackUri(too_long.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr),
                 ApiException);
}

TEST(AuthToken, WithAControlCharacterIsRefused) {
    const auto session = Session::Create(u"http://", u"host", 80, {}, {});
    session->SetAuthToken(u"good");
    for (const char16_t* token : {u"a\nX-Evil: b", u"a\rb", u"a\tb", u"a\u0085b", u"\u007F"})
        EXPECT_THROW(session->SetAuthToken(token), Exception);
    EXPECT_EQ(session->GetAuthToken(), u"good");
}

TEST(GetUri, LeavesTheSchemesOwnPortOut) {
    const struct {
        const char16_t* scheme;
        uint16_t port;
        const char16_t* uri;
    } rows[] = {
        {u"https://", 443, u"https://host"},   {u"https://", 8443, u"https://host:8443"},
        {u"http://", 80, u"http://host"},      {u"http://", 443, u"http://host:443"},
        {u"https://", 80, u"https://host:80"}, {u"HTTPS://", 443, u"HTTPS://host"},
        {u"http://", 0, u"http://host"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Session::Create(row.scheme, u"host", row.port, {}, {})->GetUri(), row.uri);
    }
}

TEST(CookieHeader, IsWrittenInOrder) {
    std::u16string text;
    Http::FormatCookieHeader({}, text);
    EXPECT_EQ(text, u"Cookie: \n");
    Http::FormatCookieHeader({{u"rtFa", u"1"}, {u"FedAuth", u"2=="}}, text);
    EXPECT_EQ(text, u"Cookie: rtFa=1; FedAuth=2==\n");
}

TEST(CookieHeader, IsReadBackWithTheLineFeedInTheLastValue) {
    const struct {
        const char16_t* header;
        Http::CookieList cookies;
    } rows[] = {
        {u"Cookie: a=b; c=d=e\n", {{u"a", u"b"}, {u"c", u"d=e\n"}}},
        {u"Cookie: \n", {}},
        {u"Cookie:   a = b ;c; =x;d=", {{u"a", u"b"}, {u"", u"x"}, {u"d", u""}}},
        {u"cookie: a=b", {}},
        {u"Cookie", {}},
        {u"", {}},
        {u"X: 1\nCookie: a=b", {{u"a", u"b"}}},
    };
    for (const auto& row : rows) {
        Http::CookieList cookies;
        Http::ParseCookieHeader(row.header, cookies);
        EXPECT_EQ(cookies, row.cookies);
    }
    Http::CookieList cookies{{u"kept", u"1"}};
    Http::ParseCookieHeader(u"Cookie: a=b", cookies);
    EXPECT_EQ(cookies.size(), 2u);
    EXPECT_THROW(Http::ParseCookieHeader(u"Cookie:  ", cookies), std::out_of_range);
}

TEST(ResetAuthorizationData, AsksOnceAndForgetsCookiesAndOldCredentials) {
    LoopbackTestServer server([](const LoopbackTestServer::Request& request) {
        if (request.target == "/") return Answer("500 Oops");
        if (request.Has("authorization")) return Answer("200 OK");
        return Answer("401 Unauthorized", "", "WWW-Authenticate: Basic realm=\"r\"\r\n");
    });
    const auto session = Session::Create(u"http://", u"127.0.0.1", server.Port(), {u"alice", u"secret"}, {});
    session->SetCookies({{u"FedAuth", u"1"}});
    session->SetAuthToken(u"token");
    session->ResetAuthorizationData({u"alice", u""});
    ASSERT_EQ(server.Lines(), std::vector<std::string>{"GET /"});
    EXPECT_EQ(server.Requests()[0].Header("content-length"), "0");
    EXPECT_EQ(server.Requests()[0].Header("accept"), "*/*");
    EXPECT_TRUE(session->GetCookies().empty());
    EXPECT_EQ(session->GetAuthToken(), u"token");
    session->SetAuthToken(u"");

    // The record without a password isn't tried; it only fills the prompt.
    std::u16string prompted_user;
    session->SetOnCredentials([&](Session::Credentials& record, const char16_t*, const char16_t*) {
        prompted_user = record.user + u"/" + record.password;
        record.password = u"again";
    });
    EXPECT_EQ(session->SendRequest(u"GET", u"a", nullptr, nullptr, nullptr, 0, true).GetStatus(), 200u);
    EXPECT_EQ(prompted_user, u"alice/");
}

}  // namespace
