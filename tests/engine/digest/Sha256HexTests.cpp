#include <cstddef>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/digest/Sha256Hex.h"

namespace {

struct DigestCase {
    const char* name;
    std::string message;
    const char* hex;
};

// The example messages of FIPS 180-4 (one block, two blocks, one million "a"), plus the edges a
// length-handling slip would break: empty input and an embedded NUL byte.
const std::vector<DigestCase>& Cases() {
    static const std::vector<DigestCase> cases = {
        {"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"TwoBlocks448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"TwoBlocks896Bits",
         "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsm"
         "nopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {"OneMillionA", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {"SingleNulByte", std::string(1, '\0'),
         "6e340b9cffb37a989ca544e6bb780a2c78901d3fb33738768511a30617afa01d"},
    };
    return cases;
}

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const DigestCase& c, std::ostream* os) {
    *os << c.name;
}

std::string CaseName(const testing::TestParamInfo<DigestCase>& info) {
    return info.param.name;
}

class Sha256HexTest : public testing::TestWithParam<DigestCase> {};

TEST_P(Sha256HexTest, TextGivesKnownDigest) {
    EXPECT_EQ(engine::Sha256Hex(GetParam().message), GetParam().hex);
}

TEST_P(Sha256HexTest, BytesGiveSameDigestAsText) {
    const std::string& message = GetParam().message;
    EXPECT_EQ(engine::Sha256Hex(std::as_bytes(std::span(message))), GetParam().hex);
}

INSTANTIATE_TEST_SUITE_P(Fips180Examples, Sha256HexTest, testing::ValuesIn(Cases()), CaseName);

TEST(Sha256Hex, EveryByteValueHashesAsRawBytes) {
    // Bytes 0x00..0xff: high bytes must not be sign-extended on the way in, nor the hex be upper case.
    std::vector<std::byte> bytes(256);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::byte>(i);
    }
    EXPECT_EQ(engine::Sha256Hex(bytes), "40aff2e9d2d8922e47afd4648e6967497158785fbd1da870e7110266bf944880");
}

} // namespace
