#include "sys/page_call.h"

#include "base/json.h"  // first: it sets how the JSON library is configured
#include "base/text.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace ostrel {

std::optional<PageCall> parsePageCall(const std::string& text) {
  auto doc = json::parse(text);
  if (!doc || !doc->IsObject()) return std::nullopt;
  auto id = doc->FindMember("id");
  auto name = doc->FindMember("name");
  auto args = doc->FindMember("args");
  if (id == doc->MemberEnd() || !id->value.IsInt64() || name == doc->MemberEnd() || !name->value.IsString())
    return std::nullopt;
  PageCall call;
  call.id = id->value.GetInt64();
  call.name.assign(name->value.GetString(), name->value.GetStringLength());
  if (args != doc->MemberEnd()) {
    if (!args->value.IsArray()) return std::nullopt;
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    args->value.Accept(w);
    call.argsJson.assign(sb.GetString(), sb.GetSize());
  }
  return call;
}

PageReply answerPageCall(const PageCall& call, const WindowHost::Binding& fn) {
  Result<std::string> r =
      fn ? fn(call.argsJson) : Result<std::string>(fail("unknown function " + quote(call.name)));
  if (!r) return {call.id, false, json::quoteJson(r.error().message())};
  // A function with nothing to say answers null, so the reply is always valid JSON.
  return {call.id, true, r->empty() ? "null" : *r};
}

}  // namespace ostrel
