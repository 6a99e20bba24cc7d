// The opener's rules: which addresses go to the desktop's handler, and as what.
#include "access/opener.h"

#include <gtest/gtest.h>

#include <string>

namespace quarn {
namespace {

// The scheme is compared without regard to letter case and a leading space is ignored. Here only
// acceptance counts; the address that comes out is checked in the next test.
TEST(Opener, OpensWebMailAndPhoneAddressesOnly) {
  for (const char* url : {"https://example.com/a", "HTTP://example.com", "mailto:a@b.c", "tel:+123", " https://x"})
    EXPECT_TRUE(access::openable_url(url)) << url;
  // The refused ones include plain paths, the empty text, a scheme broken by a space and the
  // program's own quarn scheme.
  for (const char* url : {"file:///etc/passwd", "smb://host/share", "javascript:alert(1)", "quarn://auth?ticket=1",
                          "/etc/passwd", "", "ht tp://x", "steam://run/1"})
    EXPECT_FALSE(access::openable_url(url)) << url;
}

// Field names are compared after their escapes are decoded and without regard to case, so
// "%61ttach" is dropped just like "attach", while "Subject" stays and keeps its spelling. Values
// are decoded and escaped again: "%2B" in a mail address becomes "+", and ";" in a subject becomes
// "%3B". An escaped line break is kept in a mail body but refused in a subject or a telephone
// number.
TEST(Opener, HandsOverTheAddressWrittenAnewWithOnlyTheMailFieldsAMailLinkNeeds) {
  const std::string refused_character =
      "Not allowed to open the URL: it holds control characters or bidirectional overrides";
  const std::string refused_scheme =
      "Not allowed to open the URL: only http, https, mailto and tel addresses can be opened";
  struct Case {
    // A std::string and not a plain pointer, because one case holds a zero byte. Its length is
    // given as 21, the 20 characters of the address and the zero, which would otherwise end the
    // text early.
    std::string url;
    std::string outcome;  // what the handler gets, or the refusal
  } cases[] = {
      {"https://Example.COM/a b?q=1#f", "https://example.com/a%20b?q=1#f"},
      {" http://x", "http://x/"},
      {"tel:+1 234", "tel:+1 234"},
      // A telephone address is its number alone: no field for the handler, no line break.
      {"tel:+1-234;ext=5?attach=/etc/passwd#x", "tel:+1-234;ext=5"},
      {"tel:%2B1%20(234)", "tel:+1 (234)"},
      {"tel:+1%0D%0Ax", refused_character},
      {"tel:+1%3Fattach%3D/etc/passwd", "Not allowed to open the URL: a telephone number is not valid"},
      {"tel:", "Not allowed to open the URL: a telephone number is not valid"},
      {"mailto:a@b.c", "mailto:a@b.c"},
      {"mailto:a@b.c?attach=/home/u/.ssh/id_rsa", "mailto:a@b.c"},
      {"mailto:a@b.c?subject=Hi&attachment=/etc/passwd&body=x%0D%0Ay", "mailto:a@b.c?subject=Hi&body=x%0D%0Ay"},
      {"mailto:a@b.c?ATTACH=/x&%61ttach=/y&Attach%6Dent=/z&X-Mailer=1&=&&Subject=s", "mailto:a@b.c?Subject=s"},
      {"mailto:?To=a@b.c&CC=d@e.f&bcc=g@h.i&In-Reply-To=%3Cid%3E&body=b&from=x",
       "mailto:?To=a@b.c&CC=d@e.f&bcc=g@h.i&In-Reply-To=%3Cid%3E&body=b"},
      {"mailto:a@b.c?subject&attach", "mailto:a@b.c?subject"},
      {"mailto:a@b.c?attach=x#top", "mailto:a@b.c"},
      {"mailto:a%2Bb@b.c,d@[::1]?subject=%C3%A9;x=1&body=a%3Db%26c", "mailto:a+b@b.c,d@%5B%3A%3A1%5D?subject=%C3%A9%3Bx%3D1&body=a%3Db%26c"},
      {"mailto:a@b.c%3Fattach%3D/x", "Not allowed to open the URL: a mail address is not valid"},
      {"mailto:a@?subject=x", "Not allowed to open the URL: a mail address is not valid"},
      {"mailto:a@b.c?subject=%0Ax", refused_character},
      {"mailto:a@b.c?body=%00", refused_character},
      {"MAILTO:a@b.c?subject=a b", "mailto:a@b.c?subject=a%20b"},
      {"https://example.com/\n", refused_character},
      {"mailto:a@b.c?subject=a\r\nBcc: x", refused_character},
      {"https://example.com/\x1b[31m", refused_character},
      {"https://example.com/\t", refused_character},
      {std::string("https://example.com/\0", 21), refused_character},
      {"https://example.com/\x7f", refused_character},
      {"https://example.com/\u0085", refused_character},
      {"https://example.com/\u202Efdp.exe", refused_character},
      {"https://ex\u202Aample.com/", refused_character},
      {"mailto:a@b.c?subject=\u2066x", refused_character},
      {"https://example.com/\u2069", refused_character},
      // Other format characters are written as escapes like any other non-ASCII text.
      {"https://example.com/\u200F", "https://example.com/%E2%80%8F"},
      {"https://example.com/caf\u00e9", "https://example.com/caf%C3%A9"},
      {"file:///etc/passwd", refused_scheme},
      {"https://exa mple.com/", refused_scheme},
  };
  for (const auto& item : cases) {
    auto url = access::openable_url(item.url);
    // Address and refusal go through the same comparison, so a case that is wrongly accepted shows
    // the address it let through.
    EXPECT_EQ(url ? *url : url.error(), item.outcome) << item.url;
  }
}

}  // namespace
}  // namespace quarn
