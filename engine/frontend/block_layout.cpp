/*
 * Walks a token vector once with a stack of open constructs and gives each token the level of a
 * line that would begin with it. Every turn of the loop goes through step(), which picks a handler
 * by token type; handlers push, pop or re-phase frames, and depth_ follows how many of those
 * frames indent. Frames left after the last token that need an `end` become the unclosed count.
 * Source text takes the same path after its line endings are converted and it is lexed.
 */
#include "frontend/block_layout.h"

#include <cstddef>

#include "frontend/lexer.h"

namespace {

enum class Kind : std::uint8_t {
    If,        // block-form if (and its elif/else clauses)
    Loop,      // while, for, repeat
    Func,      // function definition or function expression
    Try,
    Type,      // class, struct, enum
    Match,
    Arm,       // a block arm of match
    When,      // when <subject> do
    WhenArm,   // a block arm of when
    Else,      // the else block of a one-line if
    LineIf,    // one-line if: no block, but an else may still follow
    LineElse,  // one-line else of a one-line if
};

// Only Body can add a level, so the tokens of a header or an elif condition stand at the level
// outside the block.
enum class Phase : std::uint8_t {
    Header,  // before the `do` / `then` / line break that starts the body
    Clause,  // an elif condition inside a block-form if
    Body,
    After,   // a one-line if whose statement ended; only `else` continues it
};

struct Frame {
    Kind kind;
    Phase phase;
};

bool is_line_kind(Kind k) { return k == Kind::LineIf || k == Kind::LineElse; }
bool is_arm_kind(Kind k) { return k == Kind::Arm || k == Kind::WhenArm; }
// Frames that their own `end` closes.
bool needs_end(Kind k) { return !is_line_kind(k) && !is_arm_kind(k); }
// Block arms count as well: under an outermost `when x do`, arm lines stand at level 1 and the
// statements of a block arm at level 2.
bool counts(const Frame& f) { return f.phase == Phase::Body && !is_line_kind(f.kind); }

// After `.` or `?.` a keyword is a member name, so `x.end` closes nothing.
bool is_member_keyword_position(const std::vector<Token>& t, std::size_t i) {
    return i > 0 && (t[i - 1].type == TT::DOT || t[i - 1].type == TT::QDOT);
}

// Keeps a reference to the tokens, so the vector must outlive the scanner. run() moves the result
// out, which makes a scanner good for one run.
class Scanner {
public:
    explicit Scanner(const std::vector<Token>& tokens) : t_(tokens) { out_.levels.resize(tokens.size(), 0); }

    BlockLayout run() {
        for (i_ = 0; i_ < t_.size(); ++i_) step();
        for (const Frame& f : stack_) out_.unclosed += needs_end(f.kind) ? 1 : 0;
        return std::move(out_);
    }

private:
    // Reads as END_OF_FILE past the last token, so looking ahead at i_ + 1 needs no bounds check.
    TT type(std::size_t k) const { return k < t_.size() ? t_[k].type : TT::END_OF_FILE; }
    bool line_end_at(std::size_t k) const {
        const TT tt = type(k);
        return tt == TT::NEWLINE || tt == TT::END_OF_FILE;
    }
    bool at_line_start() const { return i_ == 0 || t_[i_ - 1].type == TT::NEWLINE; }

    Frame* top() { return stack_.empty() ? nullptr : &stack_.back(); }
    bool top_is(Kind k) const { return !stack_.empty() && stack_.back().kind == k; }
    bool top_is(Kind k, Phase p) const {
        return !stack_.empty() && stack_.back().kind == k && stack_.back().phase == p;
    }

    // push, pop and set_phase keep depth_ equal to the number of frames that satisfy counts().
    // Code that edits stack_ directly may touch only frames that don't count, or depth_ drifts.
    void push(Kind k, Phase p) {
        stack_.push_back({k, p});
        if (counts(stack_.back())) ++depth_;
    }
    void pop() {
        if (counts(stack_.back())) --depth_;
        stack_.pop_back();
    }
    void set_phase(Phase p) {
        Frame& f = stack_.back();
        if (counts(f)) --depth_;
        f.phase = p;
        if (counts(f)) ++depth_;
    }
    void pop_line_frames() {
        while (!stack_.empty() && is_line_kind(stack_.back().kind)) pop();
    }
    // The innermost frame that is neither a one-line if nor an arm.
    const Frame* innermost_block() const {
        for (std::size_t k = stack_.size(); k-- > 0;)
            if (!is_line_kind(stack_[k].kind) && !is_arm_kind(stack_[k].kind)) return &stack_[k];
        return nullptr;
    }

    void record(std::int32_t level) {
        out_.levels[i_] = level < 0 ? 0 : level;
        if (level > out_.deepest) out_.deepest = level;
    }

    void step() {
        TT tt = t_[i_].type;
        if (tt != TT::NEWLINE && tt != TT::END_OF_FILE && is_member_keyword_position(t_, i_)) tt = TT::IDENT;
        // A one-line if whose statement is over ends at anything but else.
        if (tt != TT::KW_ELSE)
            while (top_is(Kind::LineIf, Phase::After)) pop();
        switch (tt) {
            case TT::NEWLINE: return newline();
            case TT::END_OF_FILE: return record(depth_);
            case TT::KW_END: return end_keyword();
            case TT::KW_ELSE: return else_keyword();
            case TT::KW_ELIF:
                pop_line_frames();
                if (top_is(Kind::If, Phase::Body)) {
                    // Leaving Body lowers depth_ until `then` or the line break restores it. In an
                    // outermost if, the body stands at 1, `elif` and its condition at 0.
                    record(depth_ - 1);
                    set_phase(Phase::Clause);
                    return;
                }
                return record(depth_);
            case TT::KW_CATCH:
            case TT::KW_FINALLY:
                pop_line_frames();
                // The Try frame stays in Body; only the keyword itself is outdented, and what
                // follows is again at depth_.
                return record(top_is(Kind::Try, Phase::Body) ? depth_ - 1 : depth_);
            case TT::KW_THEN: return then_keyword();
            case TT::KW_DO: {
                record(depth_);
                Frame* f = top();
                // A `do` in another place is a plain token. Match is left out because the line
                // break ends its header.
                if (f && f->phase == Phase::Header &&
                    (f->kind == Kind::Loop || f->kind == Kind::Func || f->kind == Kind::Type || f->kind == Kind::When))
                    set_phase(Phase::Body);
                return;
            }
            case TT::KW_WHEN: return when_keyword();
            case TT::KW_IS:
            case TT::KW_IN:
                // `is` is also the assignment word, so it opens an arm only as the first token of
                // a line directly inside a when or one of its arms.
                if (at_line_start() && when_arm_context()) return start_when_arm();
                return record(depth_);
            // Openers record before they push, so the keyword stands outside the block it opens.
            case TT::KW_IF: record(depth_); return push(Kind::If, Phase::Header);
            case TT::KW_WHILE:
            case TT::KW_FOR:
            case TT::KW_REPEAT: record(depth_); return push(Kind::Loop, Phase::Header);
            case TT::KW_FUNC: record(depth_); return push(Kind::Func, Phase::Header);
            case TT::KW_CLASS:
            case TT::KW_STRUCT:
            case TT::KW_ENUM: record(depth_); return push(Kind::Type, Phase::Header);
            case TT::KW_TRY: record(depth_); return push(Kind::Try, Phase::Body);
            case TT::KW_MATCH: record(depth_); return push(Kind::Match, Phase::Header);
            default: return record(depth_);
        }
    }

    // A line break's level is the depth after its line: what a comment line
    // that follows stands at.
    void newline() {
        // A header the line break ends (match, for and repeat without do; a
        // missing do or then is read as if it were there).
        if (Frame* f = top(); f && (f->phase == Phase::Header || f->phase == Phase::Clause)) set_phase(Phase::Body);
        // Ends the one-line forms on top of the stack. A LineElse is finished, but a LineIf waits,
        // since the next line may begin with its `else`. Neither kind counts, so depth_ needs no
        // change here.
        for (std::size_t k = stack_.size(); k-- > 0 && is_line_kind(stack_[k].kind);) {
            if (stack_[k].kind == Kind::LineElse) {
                stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(k));
            } else {
                stack_[k].phase = Phase::After;
            }
        }
        record(depth_);
    }

    void end_keyword() {
        pop_line_frames();
        // An arm has no `end` of its own, so this one closes the arm and its block together. From
        // depth 2 inside a when arm, the pop leaves 1 and the `end` is recorded at 0.
        if (!stack_.empty() && is_arm_kind(stack_.back().kind)) pop();
        if (stack_.empty()) {
            record(depth_);
            out_.unmatched_end_lines.push_back(t_[i_].line);
            return;
        }
        // A block still in its header has not raised depth_, so nothing is taken off for it.
        record(counts(stack_.back()) ? depth_ - 1 : depth_);
        pop();
    }

    void else_keyword() {
        for (;;) {
            // A LineElse belongs to an if that already has its else. In `if a then if b then x
            // else y else z`, the second `else` drops it and reaches the if of `a`.
            if (top_is(Kind::LineElse)) {
                pop();
                continue;
            }
            if (top_is(Kind::LineIf)) {
                record(depth_);
                // Must run before the look-ahead below: in `else then` plus a line break, i_ has
                // to be on `then` for the break to be seen.
                skip_then();
                pop();
                push(line_end_at(i_ + 1) ? Kind::Else : Kind::LineElse, Phase::Body);
                return;
            }
            break;
        }
        if (top_is(Kind::If, Phase::Body)) {
            record(depth_ - 1);
            if (type(i_ + 1) == TT::KW_IF) {  // else if: an elif clause
                // Takes the `if` here, because step() would push a second If that waits for its
                // own `end`.
                ++i_;
                record(depth_ - 1);
                set_phase(Phase::Clause);
            } else {
                skip_then();
            }
            return;
        }
        if (when_arm_context()) return start_when_arm();
        record(depth_);
    }

    void skip_then() {
        if (type(i_ + 1) == TT::KW_THEN) {
            ++i_;
            record(depth_);
        }
    }

    void then_keyword() {
        record(depth_);
        Frame* f = top();
        if (!f) return;
        if (f->kind == Kind::If && f->phase == Phase::Clause) return set_phase(Phase::Body);
        if (f->phase != Phase::Header) return;
        // What follows `then` decides the form: a line break starts a block that needs `end`,
        // anything else makes it a one-line statement.
        const bool block = line_end_at(i_ + 1);
        if (f->kind == Kind::If) {
            if (block) return set_phase(Phase::Body);
            pop();
            return push(Kind::LineIf, Phase::Body);
        }
        if (is_arm_kind(f->kind)) {
            if (block) return set_phase(Phase::Body);
            return pop();  // one statement on the arm's line
        }
    }

    void when_keyword() {
        pop_line_frames();
        if (top_is(Kind::Arm)) pop();
        // `when` serves both as an arm of match and as a block of its own. Directly inside a match
        // or one of its arms it is the next arm; elsewhere it opens a When block.
        if (top_is(Kind::Match, Phase::Body)) {
            record(depth_);
            return push(Kind::Arm, Phase::Header);
        }
        record(depth_);
        push(Kind::When, Phase::Header);
    }

    bool when_arm_context() const {
        const Frame* b = innermost_block();
        // A non-null b means the stack is not empty, so back() is valid.
        return b && b->kind == Kind::When && b->phase == Phase::Body &&
               (stack_.back().kind == Kind::When || stack_.back().kind == Kind::WhenArm);
    }

    void start_when_arm() {
        if (top_is(Kind::WhenArm)) pop();
        record(depth_);
        push(Kind::WhenArm, Phase::Header);
    }

    const std::vector<Token>& t_;
    // Handlers may advance it over a token they consume, and must record that token's level
    // themselves.
    std::size_t i_ = 0;
    std::vector<Frame> stack_;
    std::int32_t depth_ = 0;
    BlockLayout out_;
};

}  // namespace

BlockLayout scan_block_layout(const std::vector<Token>& tokens) { return Scanner(tokens).run(); }

std::string lf_line_endings(const std::string& source) {
    if (source.find("\r\n") == std::string::npos) return source;
    std::string out;
    out.reserve(source.size());
    for (std::size_t i = 0; i < source.size(); ++i) {
        // Drops a CR only when an LF follows; a lone CR stays. Line numbers do not change, as each
        // pair still leaves one LF.
        if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n') continue;
        out.push_back(source[i]);
    }
    return out;
}

BlockLayout scan_source_blocks(const std::string& source) {
    Lexer lexer;
    return scan_block_layout(lexer.tokenize(lf_line_endings(source)));
}
