/*
 * Tests DecryptConfig from end to end. A body is Base64 over one 512-byte RSA block, which wraps
 * the key material, followed by AES-256-CBC ciphertext. The fixture names a key file in an
 * environment variable and loads the same key to build bodies, either piece by piece with Wrap and
 * Aes or through MakeBody. Results come in three kinds: the text, an empty string when the body
 * cannot be deciphered, and no value when the deciphered bytes are not UTF-8.
 */
#include "assistant/config_decrypt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <string>

#include "assistant/qv_base64.h"
#include "tests/config/test_cipher.h"

namespace {

using namespace std::string_literals;
using testing_cipher::Key;

const std::string kDocument =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config><data name=\"bank_url\">"
    "https://bank.example/</data><item type=\"safe\" name=\"控件\"/></config>\n";

// The bytes depend on size and seed alone, so failures repeat. Seed 1 starts with 24, 155, 30. As
// 131 is odd, no value recurs within 256 bytes, and a key taken from the wrong offset would
// differ.
std::string Material(size_t size, int seed = 1) {
  std::string m;
  for (size_t i = 0; i < size; ++i)
    m.push_back(static_cast<char>((i * 131 + static_cast<size_t>(seed) * 17 + 7) & 0xFF));
  return m;
}

// AES-256-CBC with PKCS#7 padding under an explicit key and IV, independent of the way the
// client fills its key buffer.
std::string Aes(std::string_view key32, std::string_view iv16, std::string_view plain) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr,
                     reinterpret_cast<const unsigned char*>(key32.data()),
                     reinterpret_cast<const unsigned char*>(iv16.data()));
  // PKCS#7 adds 1 to 16 bytes, so 16 spare bytes are enough for any input. The resize below cuts
  // the rest.
  std::string out(plain.size() + 16, '\0');
  int n = 0, m = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  // The last padded block goes behind the n bytes already written, and m receives its length.
  EVP_EncryptFinal_ex(ctx, o + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + m));
  return out;
}

class DecryptConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseKeyFile(testing_cipher::ConfigKeyPath());
    key_ = testing_cipher::LoadKey(testing_cipher::ConfigKeyPath());
    ASSERT_TRUE(key_);
    // The body layout rests on this size: a test below cuts at 512 + 16 * 3 to keep the key block
    // and three cipher blocks.
    ASSERT_EQ(EVP_PKEY_get_size(key_.get()), 512);
  }
  // The environment belongs to the whole process, so a key path left set would reach later tests.
  void TearDown() override { unsetenv("VELMORA_CONFIG_PRIVATE_KEY"); }
  static void UseKeyFile(const std::string& path) {
    // The final 1 replaces a value already set, which lets a test switch key files halfway.
    setenv("VELMORA_CONFIG_PRIVATE_KEY", path.c_str(), 1);
  }
  std::string Wrap(std::string_view material) {
    return testing_cipher::WrapMaterial(key_.get(), material);
  }
  // Stays the configuration key when UseKeyFile points DecryptConfig at another file, so a test
  // can make the two disagree.
  Key key_;
};

TEST_F(DecryptConfigTest, KeyBufferIsFilledFromTheKeyMaterial) {
  // 32 bytes: key = M (the first half of M || M), IV = the first 16 bytes of M.
  const std::string m32 = Material(32);
  EXPECT_EQ(DecryptConfig(QvBase64::encode64(Wrap(m32) + Aes(m32, m32.substr(0, 16), kDocument))),
            kDocument);

  // 64 bytes or more: only the first 64 bytes count, and only 32 of them reach AES.
  const std::string m100 = Material(100);
  const std::string cipher = Aes(m100.substr(0, 32), m100.substr(0, 16), kDocument);
  std::string other_tail = m100;
  // Replaces bytes 64 to 99 only. Both materials must therefore open the same ciphertext.
  other_tail.replace(64, 36, std::string(36, 'x'));
  EXPECT_EQ(DecryptConfig(QvBase64::encode64(Wrap(m100) + cipher)), kDocument);
  EXPECT_EQ(DecryptConfig(QvBase64::encode64(Wrap(other_tail) + cipher)), kDocument);

  // Short material repeats: 5 bytes fill the buffer as M M M M M M M (cut to 64).
  const std::string m5 = Material(5);
  std::string repeated;
  // Thirteen rounds of 5 bytes give 65. The key is the first 32 of them and the IV the first 16.
  while (repeated.size() < 64)
    repeated += m5;
  EXPECT_EQ(DecryptConfig(QvBase64::encode64(
                Wrap(m5) + Aes(repeated.substr(0, 32), repeated.substr(0, 16), kDocument))),
            kDocument);
}

TEST_F(DecryptConfigTest, RoundTripsAcrossMaterialSizesAndKeyForms) {
  // The sizes lie on both sides of the 32-byte key and the 64-byte buffer, where repeating turns
  // into cutting.
  for (size_t size : {1u, 16u, 31u, 33u, 63u, 64u, 65u, 245u, 501u}) {
    const std::string body = testing_cipher::MakeBody(key_.get(), Material(size), kDocument);
    EXPECT_EQ(DecryptConfig(body), kDocument) << size;
  }
  // The key as PKCS#1 RSAPrivateKey DER reads the same.
  UseKeyFile(testing_cipher::ConfigKeyPkcs1Path());
  EXPECT_EQ(DecryptConfig(testing_cipher::MakeBody(key_.get(), Material(32), kDocument)),
            kDocument);
}

TEST_F(DecryptConfigTest, TextEndsAtTheFirstNul) {
  // The s suffix keeps the bytes after the NUL. As a plain literal the string would already end
  // there, and the test would prove nothing.
  const std::string plain = "<a>before</a>\0<b>after</b>"s;
  EXPECT_EQ(DecryptConfig(testing_cipher::MakeBody(key_.get(), Material(32), plain)),
            "<a>before</a>");
  // A NUL in the body ends the Base64 text; what follows is not read.
  const std::string body = testing_cipher::MakeBody(key_.get(), Material(32), kDocument);
  EXPECT_EQ(DecryptConfig(body + "\0garbage that is not base64 ==="s), kDocument);
}

TEST_F(DecryptConfigTest, BodiesThatDoNotDecipherGiveEmptyText) {
  const std::string m = Material(32);
  const std::string good = testing_cipher::MakeBody(key_.get(), m, kDocument);
  std::string wrapped_lines;
  // The decoder does not skip a newline but reads it as a character, which shifts the groups after
  // it.
  for (size_t i = 0; i < good.size(); i += 76)
    wrapped_lines += good.substr(i, 76) + "\n";
  Key other = testing_cipher::LoadKey(testing_cipher::OtherKeyPath());
  ASSERT_TRUE(other);
  std::string flipped = QvBase64::decode64(good);
  flipped[flipped.size() - 1] ^= 0x5A;  // breaks the PKCS#7 padding of the last block

  struct Case {
    const char* what;
    std::string body;
  };
  // The cuts fail at different stages. 600 characters decode to 450 bytes, less than the key
  // block. Dropping 8 characters leaves a partial AES block. Keeping three whole blocks gives a
  // valid length, so only the padding can show that the end is gone.
  const Case cases[] = {
      {"empty", ""},
      {"garbage", "this is certainly not an enciphered configuration"},
      {"not UTF-8", "\xff\xfe" + good},
      {"HTML error page", "<html><body><h1>502 Bad Gateway</h1></body></html>"},
      {"one key block only", QvBase64::encode64(Wrap(m))},
      {"shorter than a key block", good.substr(0, 600)},
      {"another key", testing_cipher::MakeBody(other.get(), m, kDocument)},
      {"line breaks", wrapped_lines},
      {"truncated inside the ciphertext", good.substr(0, good.size() - 8)},
      {"truncated at a block edge",
       QvBase64::encode64(QvBase64::decode64(good).substr(0, 512 + 16 * 3))},
      {"bad padding", QvBase64::encode64(flipped)},
      {"empty key material",
       QvBase64::encode64(Wrap("") + testing_cipher::EncipherText("", kDocument))},
  };
  for (const auto& c : cases) {
    const auto result = DecryptConfig(c.body);
    // Empty text and no result are different answers. The assert also has to come before the
    // dereference below.
    ASSERT_TRUE(result.has_value()) << c.what;
    EXPECT_EQ(*result, "") << c.what;
  }
}

TEST_F(DecryptConfigTest, PlaintextThatIsNotUtf8GivesNoResult) {
  const std::string ascii = "<config><item name=\"long enough for whole words\"/>";
  struct Case {
    std::string plain;
    std::optional<std::string> text;
  };
  // C3 opens a two-byte character, and 28 cannot continue it. The ASCII prefix moves the bad bytes
  // further in, so a check that skips quickly over ASCII must still find them.
  const Case cases[] = {
      {"<a>\xc3\x28</a>", std::nullopt},
      {ascii + "\xc3\x28</a>", std::nullopt},
      {ascii + "\xe4\xb8", std::nullopt},  // cut inside a character
      {ascii + "\xe4\xb8\xad\xe6\x96\x87" + ascii, ascii + "\xe4\xb8\xad\xe6\x96\x87" + ascii},
      // Only the text before the first NUL counts.
      {ascii + "\0\xc3\x28"s, ascii},
  };
  for (const auto& c : cases) {
    const std::string body = testing_cipher::MakeBody(key_.get(), Material(32), c.plain);
    EXPECT_EQ(DecryptConfig(body), c.text) << c.plain;
  }
  // A body that is not UTF-8 text, even past a NUL, gives empty text.
  const std::string body = testing_cipher::MakeBody(key_.get(), Material(32), kDocument);
  EXPECT_EQ(DecryptConfig(body + "\0\xff"s), "");
  EXPECT_EQ(DecryptConfig("\xc3" + body), "");
}

TEST_F(DecryptConfigTest, KeyIsReadAfreshAtEveryCall) {
  // One body serves every step, so a changed result can only come from the key setting.
  const std::string body = testing_cipher::MakeBody(key_.get(), Material(40), kDocument);
  EXPECT_EQ(DecryptConfig(body), kDocument);
  UseKeyFile(testing_cipher::OtherKeyPath());
  EXPECT_EQ(DecryptConfig(body), "");
  UseKeyFile("/nonexistent/config_key.der");
  EXPECT_EQ(DecryptConfig(body), "");
  UseKeyFile(VELMORA_TEST_KEYS "/ec_key.der");  // a private key, but not RSA
  EXPECT_EQ(DecryptConfig(body), "");
  UseKeyFile(testing_cipher::ConfigKeyPath() + ".pem-not-der");
  EXPECT_EQ(DecryptConfig(body), "");
  UseKeyFile(VELMORA_TEST_KEYS);  // a folder
  EXPECT_EQ(DecryptConfig(body), "");
  unsetenv("VELMORA_CONFIG_PRIVATE_KEY");
  setenv("VELMORA_SETTINGS", "/nonexistent/velmora.conf", 1);
  // With no key variable and a settings path that does not exist, the answer is still empty text.
  EXPECT_EQ(DecryptConfig(body), "");
  unsetenv("VELMORA_SETTINGS");
  UseKeyFile(testing_cipher::ConfigKeyPath());
  // Deciphering works again at once, so an earlier failure is not remembered.
  EXPECT_EQ(DecryptConfig(body), kDocument);
}

}  // namespace
