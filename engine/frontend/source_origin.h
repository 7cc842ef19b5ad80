// A source text other than the main script (an imported file): its name as
// the user should see it and the text as it was compiled, so an error
// raised inside it can be shown against its own lines.
#pragma once

#include <memory>
#include <string>

struct SourceOrigin {
    std::string name;
    std::string text;
};

using SourceOriginPtr = std::shared_ptr<const SourceOrigin>;
