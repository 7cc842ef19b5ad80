/*
 * Maps the names a script can use after "nn." to the global builtins behind them, as a table fixed
 * at compile time. The 13 short names come first with their usage text, followed by the same 13
 * builtins under their full names without it. Both nn.train and nn.nn_train therefore lead to
 * nn_train.
 */
#pragma once
// The members of `nn` and the builtin each calls: first the ones completion
// shows, in its order, then the other spellings it accepts.

#include <array>

#include "stdlib/core/module_member.h"

namespace ZevoStd::members {

// A new builtin needs a row in each half to be reachable under both spellings; std::to_array works
// out the length.
inline constexpr auto kNn = std::to_array<ModuleMember>({
    {"mlp", "nn_mlp", "nn.mlp(layer_sizes, [options])"},
    {"forward", "nn_forward", "nn.forward(model, inputs)"},
    {"predict", "nn_predict", "nn.predict(model, inputs)"},
    {"train", "nn_train", "nn.train(model, inputs, targets, [options])"},
    {"classify", "nn_classify", "nn.classify(model, inputs, [threshold])"},
    {"evaluate", "nn_evaluate", "nn.evaluate(model, inputs, targets, [options])"},
    {"summary", "nn_summary", "nn.summary(model)"},
    {"one_hot", "nn_one_hot", "nn.one_hot(labels, class_count)"},
    {"fit_standardizer", "nn_fit_standardizer", "nn.fit_standardizer(inputs)"},
    {"standardize", "nn_standardize", "nn.standardize(inputs, standardizer)"},
    {"split", "nn_split", "nn.split(inputs, targets, [options])"},
    {"save", "nn_save", "nn.save(model, path)"},
    {"load", "nn_load", "nn.load(path)"},
    {"nn_mlp", "nn_mlp"},
    {"nn_forward", "nn_forward"},
    {"nn_predict", "nn_predict"},
    {"nn_train", "nn_train"},
    {"nn_classify", "nn_classify"},
    {"nn_evaluate", "nn_evaluate"},
    {"nn_summary", "nn_summary"},
    {"nn_one_hot", "nn_one_hot"},
    {"nn_fit_standardizer", "nn_fit_standardizer"},
    {"nn_standardize", "nn_standardize"},
    {"nn_split", "nn_split"},
    {"nn_save", "nn_save"},
    {"nn_load", "nn_load"},
});

}  // namespace ZevoStd::members
