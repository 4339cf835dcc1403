// Times DecryptConfig on an 8 KB configuration document (key file read and parsed, RSA
// unwrap, Base64, AES, text checks: everything a call does) against its unavoidable core,
// one RSA-4096 PKCS#1 v1.5 private-key decryption through EVP. Since every call reads the
// key afresh, that decryption runs on a key object new to OpenSSL, which pays for its
// blinding and Montgomery set-up; the baseline does the same with the least work possible
// (the key built straight from its numbers, nothing parsed or read). The decryption with
// a key that OpenSSL has already warmed up is printed too, for reference. The three
// alternate in every round.
//
// At 1 MB and 8 MB, where the bytes dominate, DecryptConfig runs against a plain pipeline
// of OpenSSL calls doing the same work: the DER key read from its file and decoded, the
// Base64 text decoded with EVP_DecodeBlock, the RSA block unwrapped, the rest deciphered
// with AES-256-CBC in place and the text copied out. The last line is the largest ratio
// of medians over all sizes.
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "assistant/config_decrypt.h"
#include "assistant/qv_base64.h"

namespace {

using Clock = std::chrono::steady_clock;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Key = std::unique_ptr<EVP_PKEY, PkeyFree>;

std::string Document(size_t size) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<config>\n";
  for (int i = 0; doc.size() + 120 < size; ++i) {
    doc += "  <item type=\"" + std::to_string(i) + "\" name=\"component " + std::to_string(i) +
           "\"><file local=\"/opt/x/lib" + std::to_string(i) +
           ".so\" md5=\"0123456789abcdef0123456789abcdef\"/></item>\n";
  }
  doc += "</config>\n";
  doc.resize(size, ' ');
  return doc;
}

std::string RsaEncrypt(EVP_PKEY* key, const std::string& material) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
  size_t size = static_cast<size_t>(EVP_PKEY_get_size(key));
  std::string out(size, '\0');
  EVP_PKEY_encrypt_init(ctx.get());
  EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING);
  EVP_PKEY_encrypt(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &size,
                   reinterpret_cast<const unsigned char*>(material.data()), material.size());
  out.resize(size);
  return out;
}

std::string AesEncrypt(const std::string& material, const std::string& plain) {
  unsigned char buffer[64];
  for (size_t i = 0; i < sizeof(buffer); ++i)
    buffer[i] = static_cast<unsigned char>(material[i % material.size()]);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  std::string out(plain.size() + 32, '\0');
  int n = 0, m = 0;
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, buffer, buffer);
  EVP_EncryptUpdate(ctx, o, &n, reinterpret_cast<const unsigned char*>(plain.data()),
                    static_cast<int>(plain.size()));
  EVP_EncryptFinal_ex(ctx, o + n, &m);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(n + m));
  return out;
}

// One private-key decryption of the RSA block.
bool RsaDecrypt(EVP_PKEY* key, const std::string& block) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key, nullptr));
  unsigned char out[512];
  size_t size = sizeof(out);
  return ctx && EVP_PKEY_decrypt_init(ctx.get()) > 0 &&
         EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) > 0 &&
         EVP_PKEY_decrypt(ctx.get(), out, &size,
                          reinterpret_cast<const unsigned char*>(block.data()), block.size()) > 0;
}

// The baseline: the same decryption on a fresh key object, built from the key's numbers.
bool FreshRsaDecrypt(const OSSL_PARAM* numbers, const std::string& block) {
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* fresh = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &fresh, EVP_PKEY_KEYPAIR, const_cast<OSSL_PARAM*>(numbers)) <=
          0) {
    return false;
  }
  Key key(fresh);
  return RsaDecrypt(key.get(), block);
}

// The plain pipeline: what DecryptConfig does, in the fewest OpenSSL calls.
std::string PlainPipeline(const char* key_path, const std::string& body) {
  std::ifstream file(key_path, std::ios::binary);
  const std::vector<unsigned char> der((std::istreambuf_iterator<char>(file)),
                                       std::istreambuf_iterator<char>());
  const unsigned char* p = der.data();
  Key key(d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(der.size())));
  if (!key)
    return "";
  size_t pad = 0;
  while (pad < 2 && pad < body.size() && body[body.size() - 1 - pad] == '=')
    ++pad;
  std::unique_ptr<unsigned char[]> blob(new unsigned char[body.size() / 4 * 3 + 3]);
  const int decoded =
      EVP_DecodeBlock(blob.get(), reinterpret_cast<const unsigned char*>(body.data()),
                      static_cast<int>(body.size()));
  const size_t size = decoded < 0 ? 0 : static_cast<size_t>(decoded) - pad;
  const size_t block = static_cast<size_t>(EVP_PKEY_get_size(key.get()));
  if (size <= block)
    return "";
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> rsa(EVP_PKEY_CTX_new(key.get(), nullptr));
  unsigned char material[512];
  size_t material_size = sizeof(material);
  if (!rsa || EVP_PKEY_decrypt_init(rsa.get()) <= 0 ||
      EVP_PKEY_CTX_set_rsa_padding(rsa.get(), RSA_PKCS1_PADDING) <= 0 ||
      EVP_PKEY_decrypt(rsa.get(), material, &material_size, blob.get(), block) <= 0 ||
      material_size == 0) {
    return "";
  }
  unsigned char buffer[64];
  for (size_t i = 0; i < sizeof(buffer); ++i)
    buffer[i] = material[i % material_size];
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  unsigned char* c = blob.get() + block;
  int n = 0, m = 0;
  const bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, buffer, buffer) == 1 &&
                  EVP_DecryptUpdate(ctx, c, &n, c, static_cast<int>(size - block)) == 1 &&
                  EVP_DecryptFinal_ex(ctx, c + n, &m) == 1;
  EVP_CIPHER_CTX_free(ctx);
  return ok ? std::string(reinterpret_cast<const char*>(c), static_cast<size_t>(n + m)) : "";
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 41;

  // A fresh RSA-4096 key for this run, handed to DecryptConfig the way a deployment does.
  Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(4096)));
  if (!key) {
    std::fprintf(stderr, "decrypt_bench: key generation failed\n");
    return 1;
  }
  char key_path[] = "/tmp/velmora-decrypt-bench-XXXXXX";
  const int fd = mkstemp(key_path);
  unsigned char* der = nullptr;
  const int der_size = i2d_PrivateKey(key.get(), &der);
  if (fd < 0 || der_size <= 0 || write(fd, der, static_cast<size_t>(der_size)) != der_size) {
    std::fprintf(stderr, "decrypt_bench: cannot write the key\n");
    return 1;
  }
  OPENSSL_free(der);
  close(fd);
  setenv("VELMORA_CONFIG_PRIVATE_KEY", key_path, 1);

  std::string material(48, '\0');
  RAND_bytes(reinterpret_cast<unsigned char*>(material.data()), 48);
  const std::string document = Document(8192);
  const std::string block = RsaEncrypt(key.get(), material);
  const std::string body = QvBase64::encode64(block + AesEncrypt(material, document));
  OSSL_PARAM* numbers = nullptr;
  if (EVP_PKEY_todata(key.get(), EVP_PKEY_KEYPAIR, &numbers) <= 0 ||
      DecryptConfig(body) != document || !RsaDecrypt(key.get(), block) ||
      !FreshRsaDecrypt(numbers, block)) {
    std::fprintf(stderr, "decrypt_bench: round trip failed\n");
    unlink(key_path);
    return 1;
  }

  constexpr int kCallsPerSample = 5;
  auto time = [](auto&& call) {
    const auto start = Clock::now();
    for (int i = 0; i < kCallsPerSample; ++i)
      call();
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() /
           kCallsPerSample;
  };
  std::vector<double> config_times, fresh_times, warm_times;
  for (int round = 0; round < rounds; ++round) {
    config_times.push_back(time([&] { DecryptConfig(body); }));
    fresh_times.push_back(time([&] { FreshRsaDecrypt(numbers, block); }));
    warm_times.push_back(time([&] { RsaDecrypt(key.get(), block); }));
  }

  const double config = Median(config_times), fresh = Median(fresh_times),
               warm = Median(warm_times);
  std::printf("DecryptConfig, 8 KB document:            %8.1f us (median of %d rounds)\n", config,
              rounds);
  std::printf("RSA-4096 decryption, fresh key object:   %8.1f us\n", fresh);
  std::printf("RSA-4096 decryption, warmed-up key:      %8.1f us (ratio %.3f)\n", warm,
              config / warm);
  std::printf("ratio at 8 KB against the fresh decryption: %.3f\n", config / fresh);
  double worst = config / fresh;

  // Large documents against the plain pipeline, alternating call by call.
  for (const size_t size : {size_t{1} << 20, size_t{8} << 20}) {
    const std::string big = Document(size);
    const std::string big_body = QvBase64::encode64(block + AesEncrypt(material, big));
    if (DecryptConfig(big_body) != big || PlainPipeline(key_path, big_body) != big) {
      std::fprintf(stderr, "decrypt_bench: round trip of %zu bytes failed\n", size);
      unlink(key_path);
      return 1;
    }
    const int big_rounds = std::max(5, rounds / (size > (1u << 20) ? 4 : 2));
    std::vector<double> ours, plain;
    for (int round = 0; round < big_rounds; ++round) {
      auto once = [](auto&& call) {
        const auto start = Clock::now();
        call();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
      };
      ours.push_back(once([&] { DecryptConfig(big_body); }));
      plain.push_back(once([&] { PlainPipeline(key_path, big_body); }));
    }
    const double a = Median(ours), b = Median(plain);
    std::printf("%zu MB: DecryptConfig %8.1f us, plain EVP pipeline %8.1f us, ratio %.3f\n",
                size >> 20, a, b, a / b);
    worst = std::max(worst, a / b);
  }
  unlink(key_path);
  OSSL_PARAM_free(numbers);
  std::printf("ratio decrypt: %.3f\n", worst);
  return 0;
}
