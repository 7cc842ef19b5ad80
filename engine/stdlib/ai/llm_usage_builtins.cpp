// Token usage, cost and budget of a chat response. The engine holds no
// prices: every price comes from the script's pricing dictionary, and a
// missing counter or price counts as 0.

#include <initializer_list>
#include <string>

#include "vm/gc.h"
#include "stdlib/ai/tool_spec.h"
#include "stdlib/core/checkers.h"
#include "stdlib/core/named_entry.h"
#include "stdlib/data/json_io.h"
#include "vm/jit_throw.h"
#include "vm/objects.h"

namespace ZevoStd {

namespace {

// Prices are per million tokens, so every product of tokens and price is divided by this once, in
// llm_cost_of.
constexpr double kPerMillion = 1000000;

// The first of the keys that holds a number, else 0.
double first_number(const GCDict* d, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        // A null dict makes each lookup miss, so a response that is not a dict yields 0 for every
        // counter.
        const Value* v = d ? tool_dict_find(d, key) : nullptr;
        // A value of another type is passed over and the next key is tried, but a stored 0 is a
        // number and ends the search.
        if (v && v->is_num()) return v->as_num();
    }
    return 0;
}

// Accepts a parsed response or its JSON text. Text that does not parse throws from the parser with
// the script's line.
Value llm_usage_of(const Value& response_value, int line) {
    const Value response =
        response_value.is_str() ? JsonParser::parse_document(response_value.as_string()->str, line) : response_value;
    const GCDict* counters = nullptr;
    if (response.is_dict()) {
        const Value* usage = tool_dict_find(response.as_dict(), "usage");
        // Without a usage dict the response itself is read as the counters, so a bare usage dict
        // or an earlier result of this function works too.
        counters = usage && usage->is_dict() ? usage->as_dict() : response.as_dict();
    }
    const double prompt = first_number(counters, {"prompt_tokens", "input_tokens"});
    const double completion = first_number(counters, {"completion_tokens", "output_tokens"});
    double total = first_number(counters, {"total_tokens"});
    // A missing or zero total is rebuilt from the parts: 120 and 30 give 150. A non-zero total is
    // kept as reported, even when it differs from the sum.
    if (total == 0) total = prompt + completion;
    GCDict* out = GC::allocate<GCDict>();
    out->entries["prompt_tokens"] = Value::number(prompt);
    out->entries["completion_tokens"] = Value::number(completion);
    // The same two keys in reverse order: each output name prefers its own spelling and falls back
    // to the other. If only prompt_tokens is given, both names carry its value.
    out->entries["input_tokens"] = Value::number(first_number(counters, {"input_tokens", "prompt_tokens"}));
    out->entries["output_tokens"] = Value::number(first_number(counters, {"output_tokens", "completion_tokens"}));
    out->entries["total_tokens"] = Value::number(total);
    return Value::object(out);
}

Value llm_cost_of(const Value& response, const Value& pricing, int line) {
    // Checked before the response is parsed, so a bad pricing argument is reported first. The
    // message names llm_cost even when b_llm_budget is the caller.
    if (!pricing.is_dict()) throw JitThrow("llm_cost(): pricing must be a dict", line);
    const GCDict* prices = pricing.as_dict();
    const Value usage = llm_usage_of(response, line);
    // No null check is needed: llm_usage_of writes both keys as numbers on every path that
    // returns.
    const double input = tool_dict_find(usage.as_dict(), "input_tokens")->as_num();
    const double output = tool_dict_find(usage.as_dict(), "output_tokens")->as_num();
    const double input_price = first_number(prices, {"input_per_million", "prompt_per_million"});
    const double output_price = first_number(prices, {"output_per_million", "completion_per_million"});
    // For example, 2000 input tokens at 3 cost 0.006 and 500 output tokens at 15 cost 0.0075, a
    // total of 0.0135. Nothing is rounded.
    const double input_cost = input_price * input / kPerMillion;
    const double output_cost = output_price * output / kPerMillion;
    GCDict* out = GC::allocate<GCDict>();
    out->entries["input_tokens"] = Value::number(input);
    out->entries["output_tokens"] = Value::number(output);
    out->entries["input_per_million"] = Value::number(input_price);
    out->entries["output_per_million"] = Value::number(output_price);
    out->entries["input_cost"] = Value::number(input_cost);
    out->entries["output_cost"] = Value::number(output_cost);
    out->entries["total_cost"] = Value::number(input_cost + output_cost);
    // A currency is only passed through as a label, and the key is left out when the pricing has
    // no string there.
    if (const Value* currency = tool_dict_find(prices, "currency"); currency && currency->is_str()) {
        out->entries["currency"] = *currency;
    }
    return Value::object(out);
}

Value b_llm_usage(const char*, const Value* args, int, int line) {
    return llm_usage_of(args[0], line);
}

Value b_llm_cost(const char*, const Value* args, int, int line) {
    return llm_cost_of(args[0], args[1], line);
}

Value b_llm_budget(const char* self, const Value* args, int, int line) {
    // The limit is read and checked before the cost is computed, so its errors come ahead of any
    // from the pricing or the response.
    const double limit = need_num(self, args[2], 2, line);
    if (limit < 0) throw JitThrow(std::string(self) + "(): limit must be non-negative", line);
    const Value cost = llm_cost_of(args[0], args[1], line);
    // This is the dict llm_cost_of has just allocated, so adding keys changes nothing the script
    // holds. It is the same object as cost, which is why returning cost returns the additions.
    GCDict* out = cost.as_dict();
    const double total = tool_dict_find(out, "total_cost")->as_num();
    out->entries["limit"] = Value::number(limit);
    // Goes negative once the budget is passed: limit 0.01 and total 0.0135 leave -0.0035.
    out->entries["remaining"] = Value::number(limit - total);
    // Spending exactly the limit is still within budget, and over_budget uses the strict
    // comparison to match.
    out->entries["within_budget"] = Value::boolean(limit >= total);
    out->entries["over_budget"] = Value::boolean(total > limit);
    return cost;
}

// The two numbers in each row bound the argument count. The functions index args without checking
// argc, so a row must change together with its function.
constexpr BuiltinEntry kEntries[] = {
    named<"llm_usage", b_llm_usage, 1, 1>("llm_usage(response)",
        "Returns the token usage of a chat response."),
    named<"llm_cost", b_llm_cost, 2, 2>("llm_cost(response, pricing)",
        "Computes the cost of a chat response from per-token pricing."),
    named<"llm_budget", b_llm_budget, 3, 3>("llm_budget(response, pricing, limit)",
        "Checks the cost of a chat response against a budget limit."),
};

}  // namespace

ZEVO_ENTRY_LIST std::span<const BuiltinEntry> llm_usage_builtin_entries() noexcept { return kEntries; }

}  // namespace ZevoStd
