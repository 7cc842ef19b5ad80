#pragma once
// The dense-network builtins. Each follows the BuiltinFn signature
// (registry.h) and reads its model afresh on every call.

#include "vm/value.h"

namespace ZevoStd {

// inference_builtins.cpp
// The shared body of nn_forward and nn_predict; name goes into messages.
Value nn_forward_builtin(const char* name, const Value* args, int argc, int line);
Value b_nn_forward(const char* self, const Value* args, int argc, int line);
Value b_nn_predict(const char* self, const Value* args, int argc, int line);
Value b_nn_classify(const char* self, const Value* args, int argc, int line);

// model_builtins.cpp
Value b_nn_mlp(const Value* args, int argc, int line);
Value b_nn_summary(const char* self, const Value* args, int argc, int line);
Value b_nn_save(const char* self, const Value* args, int argc, int line);
Value b_nn_load(const char* self, const Value* args, int argc, int line);

// train_builtin.cpp, evaluate_builtin.cpp
Value b_nn_train(const Value* args, int argc, int line);
Value b_nn_evaluate(const char* self, const Value* args, int argc, int line);

// data_builtins.cpp
Value b_nn_one_hot(const char* self, const Value* args, int argc, int line);
Value b_nn_fit_standardizer(const char* self, const Value* args, int argc, int line);
Value b_nn_standardize(const char* self, const Value* args, int argc, int line);
Value b_nn_split(const char* self, const Value* args, int argc, int line);

}  // namespace ZevoStd
