#pragma once
// The members of `rag` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

inline constexpr auto kRag = std::to_array<ModuleMember>({
    {"context", "rag_context", "rag.context(query, docs, [k], [embedding_field], [text_field])"},
    {"sources", "rag_sources", "rag.sources(query, docs, [k], [embedding_field], [text_field], [title_field])"},
    {"prepare", "rag_prepare", "rag.prepare(question, query, docs, [k], [embedding_field], [text_field], [system], [title_field])"},
    {"messages", "rag_messages", "rag.messages(question, context, [system])"},
    {"rag_context", "rag_context"},
    {"rag_sources", "rag_sources"},
    {"rag_prepare", "rag_prepare"},
    {"rag_messages", "rag_messages"},
});

}  // namespace ZevoStd::members
