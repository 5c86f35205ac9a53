#include "profile/adapters.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/paths.h"
#include "base/text.h"
#include "sys/file.h"

namespace ostrel {

// ---- registry ----

namespace {

uint64_t adapterMemory(const reg::Key& k) {
  if (auto q = reg::readInteger(k, "HardwareInformation.qwMemorySize")) return *q;
  // Older drivers store a binary value whose first four bytes are the size.
  auto v = reg::readValue(k, "HardwareInformation.MemorySize");
  if (!v) return 0;
  if (v->kind == reg::ValueKind::Binary) {
    if (v->bytes.size() < 4) return 0;
    uint32_t n = 0;
    for (int i = 0; i < 4; ++i) n |= uint32_t{static_cast<unsigned char>(v->bytes[i])} << (8 * i);
    return n;
  }
  if (v->kind == reg::ValueKind::Dword || v->kind == reg::ValueKind::Qword) return v->number;
  return 0;
}

}  // namespace

std::vector<Adapter> registryAdapters(reg::Root root, std::string_view classKeyPath) {
  std::vector<Adapter> out;
  auto cls = reg::openKey(root, classKeyPath, reg::kEnumerateSubKeys);
  if (!cls) return out;
  auto names = reg::subKeyNames(*cls);
  if (!names) return out;
  for (auto& name : *names) {
    // Sub-keys such as "Properties" are not readable without administrator rights.
    auto sub = reg::openKey(*cls, name, reg::kQueryValue);
    if (!sub) continue;
    Adapter a;
    if (auto desc = reg::readString(*sub, "DriverDesc")) a.Name = *desc;
    a.VRAM = adapterMemory(*sub);
    out.push_back(std::move(a));
  }
  return out;
}

// ---- sysfs and the PCI id database ----

namespace {

std::optional<std::string> readLine(const std::string& path) {
  auto r = readFile(path);
  if (!r) return std::nullopt;
  return std::string(trimSpace(*r));
}

// "0x10de" -> "10de"
std::string pciHex(std::string_view s) {
  s = trimSpace(s);
  if (s.starts_with("0x") || s.starts_with("0X")) s.remove_prefix(2);
  return toLowerAscii(s);
}

// The text in the last "[...]" of a database name, or the whole name: the bracket holds the
// marketing name ("GA104 [GeForce RTX 3070]") or the short vendor ("... [AMD/ATI]").
std::string_view shortName(std::string_view name) {
  size_t close = name.rfind(']');
  if (close == std::string_view::npos || close + 1 != name.size()) return name;
  size_t open = name.rfind('[', close);
  if (open == std::string_view::npos) return name;
  return name.substr(open + 1, close - open - 1);
}

// The vendor as people name it: "AMD/ATI" from "Advanced Micro Devices, Inc. [AMD/ATI]",
// "NVIDIA" from "NVIDIA Corporation", "Red Hat" from "Red Hat, Inc.".
std::string vendorName(std::string_view name) {
  std::string_view v = shortName(name);
  if (v.size() != name.size()) return std::string(v);
  v = v.substr(0, v.find(','));
  for (std::string_view suffix : {" Corporation", " Corp.", " Inc.", " Ltd.", " Limited", " Co."})
    if (v.ends_with(suffix)) v.remove_suffix(suffix.size());
  return std::string(trimSpace(v));
}

// Vendor and device names from the PCI id database text; empty when it does not list them.
struct PciNames {
  std::string vendor, device;
};

PciNames lookupPci(std::string_view db, std::string_view vendor, std::string_view device) {
  PciNames out;
  bool inVendor = false;
  size_t pos = 0;
  while (pos < db.size()) {
    size_t end = db.find('\n', pos);
    if (end == std::string_view::npos) end = db.size();
    std::string_view line = db.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] != '\t') {
      if (inVendor) break;  // the vendor's device list ended without the device
      if (line.size() > 6 && toLowerAscii(line.substr(0, 4)) == vendor && line[4] == ' ') {
        inVendor = true;
        out.vendor = std::string(trimSpace(line.substr(5)));
      }
      continue;
    }
    if (!inVendor || line.size() < 7 || line[1] == '\t') continue;  // sub-system lines
    if (toLowerAscii(line.substr(1, 4)) == device && line[5] == ' ') {
      out.device = std::string(trimSpace(line.substr(6)));
      break;
    }
  }
  return out;
}

const char* knownVendor(std::string_view vendorHex) {
  if (vendorHex == "8086") return "Intel";
  if (vendorHex == "1002") return "AMD";
  if (vendorHex == "10de") return "NVIDIA";
  return "PCI";
}

// "card0", "card12"; not connectors such as "card0-HDMI-A-1".
std::optional<int> cardNumber(const std::string& name) {
  if (!name.starts_with("card") || name.size() == 4) return std::nullopt;
  int n = 0;
  for (size_t i = 4; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || n > 100000) return std::nullopt;
    n = n * 10 + (name[i] - '0');
  }
  return n;
}

}  // namespace

std::vector<Adapter> drmAdapters(const std::string& sysRoot, const std::string& pciIdsPath) {
  std::vector<std::pair<int, std::string>> cards;
  std::error_code ec;
  std::string drm = joinPath(sysRoot, "class", "drm");
  for (std::filesystem::directory_iterator it(fsPath(drm), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = pathText(it->path().filename());
    if (auto n = cardNumber(name)) cards.push_back({*n, name});
  }
  std::sort(cards.begin(), cards.end());

  std::optional<std::string> db;  // read once, only when a card needs a name
  std::vector<Adapter> out;
  for (auto& [n, name] : cards) {
    std::string dev = joinPath(drm, name, "device");
    auto vendor = readLine(joinPath(dev, "vendor"));
    auto device = readLine(joinPath(dev, "device"));
    if (!vendor || !device) continue;  // not a PCI device (a virtual or platform display)
    std::string v = pciHex(*vendor), d = pciHex(*device);
    if (!db) db = readFile(pciIdsPath).value_or("");
    PciNames names = lookupPci(*db, v, d);
    Adapter a;
    if (!names.vendor.empty() && !names.device.empty()) {
      a.Name = vendorName(names.vendor) + " " + std::string(shortName(names.device));
    } else if (auto product = readLine(joinPath(dev, "product_name")); product && !product->empty()) {
      a.Name = *product;
    } else {
      a.Name = strf("%s %s:%s", knownVendor(v), v.c_str(), d.c_str());
    }
    if (auto mem = readLine(joinPath(dev, "mem_info_vram_total")))
      a.VRAM = static_cast<uint64_t>(std::max<int64_t>(0, parseIntOrZero(*mem)));
    out.push_back(std::move(a));
  }
  return out;
}

uint64_t meminfoTotal(const std::string& meminfoPath) {
  auto text = readFile(meminfoPath);
  if (!text) return 0;
  std::string_view s = *text;
  size_t at = s.find("MemTotal:");
  if (at == std::string_view::npos || (at > 0 && s[at - 1] != '\n')) return 0;
  s.remove_prefix(at + 9);
  s = s.substr(0, s.find('\n'));
  s = trimSpace(s);
  size_t digits = 0;
  while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9') ++digits;
  if (digits == 0 || digits > 15) return 0;
  uint64_t kb = 0;
  for (size_t i = 0; i < digits; ++i) kb = kb * 10 + static_cast<uint64_t>(s[i] - '0');
  return trimSpace(s.substr(digits)) == "kB" ? kb * 1024 : 0;
}

}  // namespace ostrel
