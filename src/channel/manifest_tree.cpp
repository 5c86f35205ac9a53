/*
 * Decodes a manifest by parsing the whole text into a document tree and reading it with
 * json::Fields into the same Manifest record. Entries of "files" go through decodeFile, and the
 * "files" member uses its own callback.
 */
#include "base/json.h"
#include "channel/manifest.h"

namespace ostrel {
static Status decodeFile(const json::Value& v, ManifestFile& f) {
  return json::Fields()
      .add("p", f.path)
      .add("s", f.size)
      .add("h", f.sha256)
      .add("o", f.object)
      .add("z", f.packing)
      .add("zs", f.packedSize)
      .decode(v, "files");
}

Status decodeManifestTree(std::string_view bytes, Manifest& m) {
  auto doc = json::parse(bytes);
  if (!doc) return fail(doc.error());
  return json::Fields()
      .add("schema", m.schema)
      .add("product", m.product)
      .add("version", m.version)
      .add("build", m.build)
      .add("exe", m.exe)
      .add("args", m.args)
      .addFn("files",
             [&m](const json::Value& v, const char* name) -> Status {
               if (!v.IsArray()) return fail(json::typeError(v, name, "array"));
               // The vector is sized to the array up front, so a null entry stays an empty
               // ManifestFile at its own index instead of shifting later entries.
               std::vector<ManifestFile> files(v.Size());
               Status first = ok();
               for (rapidjson::SizeType i = 0; i < v.Size(); ++i) {
                 if (v[i].IsNull()) continue;
                 auto s = decodeFile(v[i], files[i]);
                 // A failing entry does not stop the loop: later entries are still decoded and
                 // only the first error is returned.
                 if (!s && first) first = s;
               }
               m.files = std::move(files);
               return first;
             })
      .decode(*doc, "manifest");
}

}  // namespace ostrel
