#include "base/json.h"
#include "channel/manifest.h"

namespace ostrel {
static Status decodeFile(const json::Value& v, ManifestFile& f) {
  return json::Fields().add("p", f.P).add("s", f.S).add("h", f.H).add("o", f.O).add("z", f.Z).add("zs", f.ZS).decode(
      v, "files");
}

Status decodeManifestTree(std::string_view bytes, Manifest& m) {
  auto doc = json::parse(bytes);
  if (!doc) return fail(doc.error());
  return json::Fields()
      .add("schema", m.Schema)
      .add("product", m.Product)
      .add("version", m.Version)
      .add("build", m.Build)
      .add("exe", m.Exe)
      .add("args", m.Args)
      .addFn("files",
             [&m](const json::Value& v, const char* name) -> Status {
               if (!v.IsArray()) return fail(json::typeError(v, name, "array"));
               std::vector<ManifestFile> files(v.Size());
               Status first = ok();
               for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
                 if (v[i].IsNull()) continue;
                 auto s = decodeFile(v[i], files[i]);
                 if (!s && first) first = s;
               }
               m.Files = std::move(files);
               return first;
             })
      .decode(*doc, "manifest");
}

}  // namespace ostrel
