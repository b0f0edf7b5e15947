/*
 * Compiles a reverse-Polish expression language into a vector of ops and runs it against a
 * CalculatorContext, which reads and writes named variables and sends events. Source text is split
 * into words and each word becomes an Op. The if{ / els{ / } blocks become forward jumps, patched
 * when the block closes. Compiled programs and compile errors are both cached by their text.
 * Before a run, resolve asks the context for a slot for every variable term and, for short
 * number-only programs, builds a fused lean form that run_number executes on the machine stack;
 * execute is the general interpreter for everything else. Calls go compile or prepare, then
 * resolve, then one of the runners, and depth_ keeps a program started from inside another from
 * clearing the cache or sharing the outer run's stack and registers.
 */
#include "sim/calculator.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <numbers>
#include <cstdlib>

namespace sim {

// Maps any finite angle into [0, 360), and NaN or infinities give 0. For example, -90 has fmod
// -90, and adding 360 gives 270; 725 gives 5.
double degrees_normalised(double degrees) {
    if (!std::isfinite(degrees)) return 0.0;
    double d = std::fmod(degrees, 360.0);
    if (d < 0) d += 360.0;
    // A tiny negative remainder plus 360 can round to exactly 360.0, so it is folded back to 0
    // here.
    if (d >= 360.0) d -= 360.0;
    return d;
}

namespace {

// Register count. The written-register bitmask in execute is 64 bits wide, so this must stay below
// 64.
constexpr int kRegisters = 50;
// Cap on the general interpreter's stack height; a push beyond it is dropped.
constexpr std::size_t kMaxStack = 4096;

// What each compiled word does. The Read, Write and SendEvent kinds are variable terms that the
// context can resolve to slots.
enum class OpKind {
    Number,
    Text,
    ReadAircraft,
    WriteAircraft,
    ReadLocal,
    WriteLocal,
    ReadEnvironment,
    ReadProgram,
    SendEvent,
    Unary,
    Binary,
    Store,       // sN: store the top, keep it
    StorePop,    // spN: store the top and pop it
    Load,        // lN
    Dup,
    Pop,
    Swap,
    Clear,
    JumpIfFalse, // pops the condition
    Jump,
    Quit,
};

// Functions a word can name. Their arity is kept in kFunctions, not here.
enum class Fn {
    Neg, Abs, Int, Floor, Ceil, Near, Sqrt, Sin, Cos, Tan, Asin, Acos, Atan, Ln, Log, Exp, Dnor, Rnor, RadToDeg,
    DegToRad, Not, BitNot, Pi,
    Add, Sub, Mul, Div, Mod, Min, Max, Pow, Atan2,
    Eq, Ne, Lt, Gt, Le, Ge, And, Or, BitAnd, BitOr, BitXor, Shl, Shr,
};

// One compiled word. Which fields matter depends on kind: number for Number, fn for Unary and
// Binary, name and unit for terms and Text.
struct Op {
    OpKind kind = OpKind::Number;
    double number = 0.0;
    Fn fn = Fn::Add;
    // For Unary and Binary ops this also holds the arity, which lets a zero-arity Unary push
    // without popping.
    int index = 0;          // register, variable index, or jump target
    std::string name;       // variable or event name; text
    std::string unit;
    int slot = -1;          // the context's resolved slot for a variable term
};

// Narrows the view past leading and trailing whitespace; nothing is copied.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

// Case-insensitive prefix test that compares byte by byte after toupper, so 'a:' and 'A:' both
// match.
bool starts_with_no_case(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

// Accepts a whole word as a number or rejects it. A word starting with 0x or 0X is read as
// unsigned hexadecimal and anything else goes through strtod; any trailing character fails. The
// first-character check keeps words such as 'sin' or 'e' away from strtod.
bool parse_number(std::string_view word, double* out) {
    if (word.empty()) return false;
    const char c = word.front();
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.')) return false;
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        std::uint64_t v = 0;
        // Hex has no sign or fraction, so '0x1F' gives 31. The bare '0x' (size 2) falls through to
        // strtod, which stops after the '0' and so fails the whole-word check.
        auto [end, ec] = std::from_chars(word.data() + 2, word.data() + word.size(), v, 16);
        if (ec != std::errc() || end != word.data() + word.size()) return false;
        *out = static_cast<double>(v);
        return true;
    }
    // strtod needs a terminated string, which a string_view does not promise, hence the copy.
    std::string copy(word);
    char* end = nullptr;
    const double v = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    *out = v;
    return true;
}

// One word of program text, with its brackets or quotes stripped and the flags saying which kind
// it was.
struct Word {
    std::string_view text;
    bool variable = false;  // "( ... )"
    bool quoted = false;    // 'text'
};

// Splits a program into words: whitespace separates, a parenthesised variable term and a quoted text
// are one word each.
bool split_words(std::string_view code, std::vector<Word>* words, std::string* error) {
    std::size_t i = 0;
    while (i < code.size()) {
        const char c = code[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        // A variable term runs to the first ')' with no nesting, so '(A:X, feet)' becomes the
        // variable word 'A:X, feet'.
        if (c == '(') {
            const std::size_t close = code.find(')', i);
            if (close == std::string_view::npos) {
                *error = "unclosed '(' at offset " + std::to_string(i);
                return false;
            }
            words->push_back({code.substr(i + 1, close - i - 1), true, false});
            i = close + 1;
            continue;
        }
        // Quoted text runs to the next quote with no escape, so a text can never contain a quote.
        // Two adjacent quotes give an empty text.
        if (c == '\'') {
            const std::size_t close = code.find('\'', i + 1);
            if (close == std::string_view::npos) {
                *error = "unclosed quote at offset " + std::to_string(i);
                return false;
            }
            words->push_back({code.substr(i + 1, close - i - 1), false, true});
            i = close + 1;
            continue;
        }
        // A plain word ends at whitespace or at '(', so '1(L:x)' yields '1' and a variable term. A
        // quote inside a plain word stays part of it.
        std::size_t end = i;
        while (end < code.size() && !std::isspace(static_cast<unsigned char>(code[end])) && code[end] != '(') ++end;
        words->push_back({code.substr(i, end - i), false, false});
        i = end;
    }
    return true;
}

// "A:NAV radial error:1, degrees" -> op
bool compile_variable(std::string_view term, Op* op, std::string* error) {
    struct Prefix {
        std::string_view text;
        OpKind kind;
    };
    // Each accepted prefix with the op kind it compiles to. A leading '>' marks a write, and both
    // '>K:' and 'K:' send an event.
    static constexpr std::array<Prefix, 8> kPrefixes{{
        {">L:", OpKind::WriteLocal},
        {">K:", OpKind::SendEvent},
        {">A:", OpKind::WriteAircraft},
        {"L:", OpKind::ReadLocal},
        {"A:", OpKind::ReadAircraft},
        {"E:", OpKind::ReadEnvironment},
        {"P:", OpKind::ReadProgram},
        {"K:", OpKind::SendEvent},
    }};
    term = trim(term);
    const Prefix* found = nullptr;
    for (const auto& p : kPrefixes) {
        if (starts_with_no_case(term, p.text)) {
            found = &p;
            break;
        }
    }
    if (found == nullptr) {
        *error = "unknown variable term '(" + std::string(term) + ")'";
        return false;
    }
    term.remove_prefix(found->text.size());
    op->kind = found->kind;
    // Name and unit split at the first comma: 'speed, knots' gives name 'speed' and unit 'knots'.
    // With no comma, the unit stays empty.
    std::string_view name = term;
    std::string_view unit;
    if (const auto comma = term.find(','); comma != std::string_view::npos) {
        name = term.substr(0, comma);
        unit = term.substr(comma + 1);
    }
    name = trim(name);
    unit = trim(unit);
    if (name.empty()) {
        *error = "variable term without a name '(" + std::string(found->text) + std::string(term) + ")'";
        return false;
    }
    // Only aircraft terms take an index, after the last colon of the name: 'NAV radial error:1'
    // gives name 'NAV radial error' and index 1. A non-digit, empty or negative index is an error.
    // Without a colon, op->index keeps its default of 0.
    if (op->kind == OpKind::ReadAircraft || op->kind == OpKind::WriteAircraft) {
        // "NAME:index"
        if (const auto colon = name.rfind(':'); colon != std::string_view::npos) {
            int index = 0;
            const auto digits = trim(name.substr(colon + 1));
            auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
            if (ec != std::errc() || end != digits.data() + digits.size() || index < 0) {
                *error = "bad variable index in '(" + std::string(term) + ")'";
                return false;
            }
            op->index = index;
            name = trim(name.substr(0, colon));
        }
    }
    // Every term except an event gets 'number' when no unit is written; an event keeps whatever
    // unit was given, including an empty one.
    if (op->kind != OpKind::SendEvent && unit.empty()) unit = "number";
    op->name = std::string(name);
    op->unit = std::string(unit);
    return true;
}

// A word of the function table, with the Fn it names and how many values it pops: 0, 1 or 2.
struct NamedFn {
    std::string_view word;
    Fn fn;
    int arity;
};

// Looked up by exact, case-sensitive text. Several words share one Fn, including the spellings
// written with &lt;, &gt; and &amp; entities.
constexpr std::array<NamedFn, 62> kFunctions{{
    {"neg", Fn::Neg, 1}, {"abs", Fn::Abs, 1}, {"int", Fn::Int, 1}, {"flr", Fn::Floor, 1},
    {"ceil", Fn::Ceil, 1}, {"near", Fn::Near, 1}, {"sqrt", Fn::Sqrt, 1}, {"sin", Fn::Sin, 1},
    {"cos", Fn::Cos, 1}, {"tan", Fn::Tan, 1}, {"asin", Fn::Asin, 1}, {"acos", Fn::Acos, 1},
    {"atg", Fn::Atan, 1}, {"ln", Fn::Ln, 1}, {"log", Fn::Log, 1}, {"exp", Fn::Exp, 1},
    {"dnor", Fn::Dnor, 1}, {"d360", Fn::Dnor, 1}, {"rnor", Fn::Rnor, 1}, {"rddg", Fn::RadToDeg, 1},
    {"dgrd", Fn::DegToRad, 1}, {"!", Fn::Not, 1}, {"not", Fn::Not, 1}, {"~", Fn::BitNot, 1},
    {"pi", Fn::Pi, 0},
    {"+", Fn::Add, 2}, {"-", Fn::Sub, 2}, {"*", Fn::Mul, 2}, {"/", Fn::Div, 2},
    {"%", Fn::Mod, 2}, {"min", Fn::Min, 2}, {"max", Fn::Max, 2}, {"pow", Fn::Pow, 2},
    {"atg2", Fn::Atan2, 2},
    {"==", Fn::Eq, 2}, {"eq", Fn::Eq, 2}, {"!=", Fn::Ne, 2}, {"ne", Fn::Ne, 2},
    {"<", Fn::Lt, 2}, {"lt", Fn::Lt, 2}, {"&lt;", Fn::Lt, 2}, {">", Fn::Gt, 2},
    {"gt", Fn::Gt, 2}, {"&gt;", Fn::Gt, 2}, {"<=", Fn::Le, 2}, {"le", Fn::Le, 2},
    {"&lt;=", Fn::Le, 2}, {">=", Fn::Ge, 2}, {"ge", Fn::Ge, 2}, {"&gt;=", Fn::Ge, 2},
    {"&&", Fn::And, 2}, {"and", Fn::And, 2}, {"&amp;&amp;", Fn::And, 2}, {"||", Fn::Or, 2},
    {"or", Fn::Or, 2}, {"&", Fn::BitAnd, 2}, {"&amp;", Fn::BitAnd, 2}, {"|", Fn::BitOr, 2},
    {"^", Fn::BitXor, 2}, {"<<", Fn::Shl, 2}, {">>", Fn::Shr, 2}, {"&gt;&gt;", Fn::Shr, 2},
}};

// Reads a register word such as 's7' or 'l12': the prefix followed only by decimal digits, giving
// 0 to kRegisters-1. Anything else, such as 'ln' or 'le', returns false and falls through to the
// later checks.
bool parse_register(std::string_view word, std::string_view prefix, int* out) {
    if (word.size() <= prefix.size() || word.substr(0, prefix.size()) != prefix) return false;
    int n = 0;
    auto [end, ec] = std::from_chars(word.data() + prefix.size(), word.data() + word.size(), n);
    if (ec != std::errc() || end != word.data() + word.size() || n < 0 || n >= kRegisters) return false;
    *out = n;
    return true;
}

// Turns a double into an integer for the bit operators by truncating toward zero. NaN, infinities
// and magnitudes past 9e18, just inside the int64 range, become 0 rather than overflow.
std::int64_t to_bits(double v) {
    if (!std::isfinite(v) || v > 9.0e18 || v < -9.0e18) return 0;
    return static_cast<std::int64_t>(v);
}

// Applies one function to its operands, where a is the deeper stack value and b the top one; unary
// functions ignore b and pi ignores both. Several domain errors give 0 instead of NaN: square
// roots of negatives, logs of non-positives, and division or modulo by zero. asin and acos clamp
// their input to [-1, 1].
double apply(Fn fn, double a, double b) {
    // Degrees per radian, 180/pi.
    constexpr double kRadToDeg = 57.29577951308232;
    switch (fn) {
        case Fn::Neg: return -a;
        case Fn::Abs: return std::fabs(a);
        case Fn::Int: return std::trunc(a);
        case Fn::Floor: return std::floor(a);
        case Fn::Ceil: return std::ceil(a);
        case Fn::Near: return std::round(a);
        case Fn::Sqrt: return a < 0 ? 0.0 : std::sqrt(a);
        case Fn::Sin: return std::sin(a);
        case Fn::Cos: return std::cos(a);
        case Fn::Tan: return std::tan(a);
        case Fn::Asin: return std::asin(std::fmax(-1.0, std::fmin(1.0, a)));
        case Fn::Acos: return std::acos(std::fmax(-1.0, std::fmin(1.0, a)));
        case Fn::Atan: return std::atan(a);
        case Fn::Ln: return a > 0 ? std::log(a) : 0.0;
        case Fn::Log: return a > 0 ? std::log10(a) : 0.0;
        case Fn::Exp: return std::exp(a);
        case Fn::Dnor: return degrees_normalised(a);
        case Fn::Rnor: {
            if (!std::isfinite(a)) return 0.0;
            // Wraps radians by the same fmod-then-add step that degrees_normalised uses for
            // degrees; non-finite input gives 0.
            double r = std::fmod(a, 2 * std::numbers::pi);
            if (r < 0) r += 2 * std::numbers::pi;
            return r;
        }
        case Fn::RadToDeg: return a * kRadToDeg;
        case Fn::DegToRad: return a / kRadToDeg;
        // Any nonzero value counts as true, so 'not' turns 0 into 1 and everything else into 0.
        case Fn::Not: return a == 0.0 ? 1.0 : 0.0;
        case Fn::BitNot: return static_cast<double>(~to_bits(a));
        case Fn::Pi: return std::numbers::pi;
        case Fn::Add: return a + b;
        case Fn::Sub: return a - b;
        case Fn::Mul: return a * b;
        case Fn::Div: return b == 0.0 ? 0.0 : a / b;
        case Fn::Mod: return b == 0.0 ? 0.0 : std::fmod(a, b);
        case Fn::Min: return std::fmin(a, b);
        case Fn::Max: return std::fmax(a, b);
        case Fn::Pow: return std::pow(a, b);
        case Fn::Atan2: return std::atan2(a, b);
        case Fn::Eq: return a == b ? 1.0 : 0.0;
        case Fn::Ne: return a != b ? 1.0 : 0.0;
        case Fn::Lt: return a < b ? 1.0 : 0.0;
        case Fn::Gt: return a > b ? 1.0 : 0.0;
        case Fn::Le: return a <= b ? 1.0 : 0.0;
        case Fn::Ge: return a >= b ? 1.0 : 0.0;
        case Fn::And: return (a != 0.0 && b != 0.0) ? 1.0 : 0.0;
        case Fn::Or: return (a != 0.0 || b != 0.0) ? 1.0 : 0.0;
        case Fn::BitAnd: return static_cast<double>(to_bits(a) & to_bits(b));
        case Fn::BitOr: return static_cast<double>(to_bits(a) | to_bits(b));
        case Fn::BitXor: return static_cast<double>(to_bits(a) ^ to_bits(b));
        case Fn::Shl: {
            const auto n = to_bits(b);
            // The shift is done on the unsigned form so a bit moving into the sign is well
            // defined, and counts outside 0 to 62 give 0. For example, '1 3 <<' gives 8.
            return (n < 0 || n > 62) ? 0.0 : static_cast<double>(static_cast<std::int64_t>(static_cast<std::uint64_t>(to_bits(a)) << n));
        }
        case Fn::Shr: {
            const auto n = to_bits(b);
            // The right shift keeps the sign, so '-8 1 >>' gives -4.
            return (n < 0 || n > 62) ? 0.0 : static_cast<double>(to_bits(a) >> n);
        }
    }
    // Reached only by an Fn value that no case names.
    return 0.0;
}

}  // namespace

// A program in its lean form, for one that works with numbers only and whose every term has a slot: each
// word in a few bytes, run with its stack and registers on the machine stack.
// Besides the words themselves, a number and the function that takes it ("2 >"), a function and the
// 'if{' that tests its result ("0 != if{"), and the three together, each as one word: the same stack and
// the same jumps as the words they stand for.
enum class LeanKind : std::uint8_t { Word, NumberBinary, BinaryJump, NumberBinaryJump };

// One step of the lean form. When lean is Word it is a single word; otherwise it is a fused group
// whose number operand, function and jump target sit in number, fn and arg.
struct LeanOp {
    OpKind kind = OpKind::Number;
    LeanKind lean = LeanKind::Word;
    Fn fn = Fn::Add;
    int arg = 0;  // slot, register, arity or jump target
    double number = 0.0;
};
// Largest program, counted in words, that gets a lean form. It is also the size of run_number's
// stack array, which cannot overflow because each word pushes at most one value and jumps only go
// forward.
constexpr std::size_t kLeanOps = 64;

// A compiled program as kept in the cache. ops keeps its words after compile, while the slots,
// resolved_for and the lean form are rewritten by resolve whenever the program meets a different
// context.
struct Calculator::Program {
    std::vector<Op> ops;
    const CalculatorContext* resolved_for = nullptr;  // the context its slots belong to
    std::vector<LeanOp> lean;  // the lean form for that context (empty when there is none)
    int lean_registers = 0;    // registers the lean form uses: those below this number
};

namespace {

// Which kind of term the context resolves an op as. It is only called for ops that is_term
// accepts, so the default branch stands for SendEvent.
CalculatorContext::Term term_of(OpKind kind) {
    switch (kind) {
        case OpKind::ReadAircraft:
        case OpKind::WriteAircraft: return CalculatorContext::Term::Aircraft;
        case OpKind::ReadLocal:
        case OpKind::WriteLocal: return CalculatorContext::Term::Local;
        case OpKind::ReadEnvironment: return CalculatorContext::Term::Environment;
        case OpKind::ReadProgram: return CalculatorContext::Term::Program;
        default: return CalculatorContext::Term::Event;
    }
}

// The op kinds that name a context variable or event and therefore get a slot.
bool is_term(OpKind kind) {
    switch (kind) {
        case OpKind::ReadAircraft:
        case OpKind::WriteAircraft:
        case OpKind::ReadLocal:
        case OpKind::WriteLocal:
        case OpKind::ReadEnvironment:
        case OpKind::ReadProgram:
        case OpKind::SendEvent: return true;
        default: return false;
    }
}

// Variable reads only. Writes and events are terms too, but they push nothing.
bool is_read(OpKind kind) {
    return kind == OpKind::ReadAircraft || kind == OpKind::ReadLocal || kind == OpKind::ReadEnvironment ||
           kind == OpKind::ReadProgram;
}

}  // namespace

Calculator::Calculator() = default;
// Defined here, where Program is complete, so the cache's unique_ptrs to it can be destroyed.
Calculator::~Calculator() = default;

// Returns the program for this text, compiling it on first sight. The pointer belongs to cache_
// and stays valid until the cache is cleared. A text that failed before returns nullptr with its
// remembered error and is not parsed again.
Calculator::Program* Calculator::compile(std::string_view code, std::string* error) {
    if (auto it = cache_.find(code); it != cache_.end()) return it->second.get();
    if (auto it = failed_.find(code); it != failed_.end()) {
        *error = it->second;
        return nullptr;
    }
    const std::string key(code);
    // Reports an error and remembers it for this text. Once 4096 failures are stored, later ones
    // are still reported but not kept.
    auto fail = [&](std::string why) -> Program* {
        *error = why;
        if (failed_.size() < 4096) failed_.emplace(key, std::move(why));
        return nullptr;
    };

    std::vector<Word> words;
    if (!split_words(code, &words, error)) return fail(*error);

    auto program = std::make_unique<Program>();
    auto& ops = program->ops;
    // An open if{ or els{ block, recording which jump op is waiting for its target.
    struct Block {
        bool is_else;
        std::size_t op;  // the JumpIfFalse of an if, the Jump of an els
    };
    std::vector<Block> blocks;

    for (std::size_t w = 0; w < words.size(); ++w) {
        const Word& word = words[w];
        Op op;
        if (word.variable) {
            if (!compile_variable(word.text, &op, error)) return fail(*error);
            ops.push_back(std::move(op));
            continue;
        }
        if (word.quoted) {
            op.kind = OpKind::Text;
            op.name = std::string(word.text);
            ops.push_back(std::move(op));
            continue;
        }
        const std::string_view t = word.text;
        double number = 0.0;
        int reg = 0;
        // The JumpIfFalse gets its target when the matching '}' is seen; until then its index
        // stays 0.
        if (t == "if{") {
            blocks.push_back({false, ops.size()});
            op.kind = OpKind::JumpIfFalse;
            ops.push_back(std::move(op));
        } else if (t == "}") {
            if (blocks.empty()) return fail("'}' without an open block");
            // Closing a block points its pending jump just past the last op emitted so far.
            const Block block = blocks.back();
            blocks.pop_back();
            // A '}' that closes an if and is directly followed by els{ opens the else block in the
            // same step and consumes the els{ word. For example, 'x if{ 1 } els{ 2 }' compiles to:
            // read x, JumpIfFalse to 4, 1, Jump to 5, 2.
            if (!block.is_else && w + 1 < words.size() && !words[w + 1].variable && !words[w + 1].quoted &&
                words[w + 1].text == "els{") {
                // The if block ends in a jump over the else block; a false condition lands after it.
                op.kind = OpKind::Jump;
                ops.push_back(std::move(op));
                ops[block.op].index = static_cast<int>(ops.size());
                blocks.push_back({true, ops.size() - 1});
                ++w;
            } else {
                ops[block.op].index = static_cast<int>(ops.size());
            }
        } else if (t == "els{") {
            // An els{ is legal only right after the '}' of an if, where that branch already
            // consumes it. Met anywhere else it fails, and so does a second els{ after an else
            // block closes.
            return fail("'els{' not following the '}' of an 'if{'");
        } else if (t == "quit") {
            op.kind = OpKind::Quit;
            ops.push_back(std::move(op));
        } else if (t == "d") {
            op.kind = OpKind::Dup;
            ops.push_back(std::move(op));
        } else if (t == "p") {
            op.kind = OpKind::Pop;
            ops.push_back(std::move(op));
        } else if (t == "r") {
            op.kind = OpKind::Swap;
            ops.push_back(std::move(op));
        } else if (t == "c") {
            op.kind = OpKind::Clear;
            ops.push_back(std::move(op));
        } else if (parse_register(t, "sp", &reg)) {
            op.kind = OpKind::StorePop;
            op.index = reg;
            ops.push_back(std::move(op));
        } else if (parse_register(t, "s", &reg)) {
            op.kind = OpKind::Store;
            op.index = reg;
            ops.push_back(std::move(op));
        } else if (parse_register(t, "l", &reg)) {
            op.kind = OpKind::Load;
            op.index = reg;
            ops.push_back(std::move(op));
        } else if (parse_number(t, &number) && !(t == "-" || t == "+")) {
            op.kind = OpKind::Number;
            op.number = number;
            ops.push_back(std::move(op));
        } else {
            const NamedFn* found = nullptr;
            for (const auto& f : kFunctions) {
                if (f.word == t) {
                    found = &f;
                    break;
                }
            }
            if (found == nullptr) return fail("unknown word '" + std::string(t) + "'");
            // Arity 0 and 1 both compile to Unary, and index keeps the arity so the runners know
            // whether to pop.
            op.kind = found->arity == 2 ? OpKind::Binary : OpKind::Unary;
            op.fn = found->fn;
            op.index = found->arity;
            ops.push_back(std::move(op));
        }
    }
    // Every if{ needs its '}', or its jump target would stay 0.
    if (!blocks.empty()) return fail("block opened with 'if{' or 'els{' is never closed");

    // A host fed endless distinct programs starts its cache afresh rather than grow without bound (not
    // while a program runs: the one running is among them).
    if (cache_.size() >= 65536 && depth_ == 0) {
        // generation_ counts these clears. Every Program pointer handed out before this point is
        // freed here.
        cache_.clear();
        ++generation_;
    }
    auto* raw = program.get();
    cache_.emplace(key, std::move(program));
    return raw;
}

// Compiles the text and reports only the error. A good program stays in the cache for later runs.
std::optional<std::string> Calculator::check(std::string_view code) {
    std::string error;
    if (compile(code, &error) == nullptr) return error;
    return std::nullopt;
}

// Convenience form that returns a fresh result.
CalcResult Calculator::run(std::string_view code, CalculatorContext& context) {
    CalcResult result;
    run(code, context, result);
    return result;
}

// Same as compile. The returned pointer can be handed to run(Program&) or run_number to skip the
// text lookup.
Calculator::Program* Calculator::prepare(std::string_view code, std::string* error) { return compile(code, error); }

namespace {
// A kept outcome made ready for the next run: failed, no error, 0 on top.
void clear(CalcResult& result) {
    result.ok = false;
    result.error.clear();
    result.top.is_text = false;
    result.top.number = 0.0;
    result.top.text.clear();
}
}  // namespace

// Runs program text. A compile error leaves result failed and carrying the error; otherwise the
// program runs through its slots.
void Calculator::run(std::string_view code, CalculatorContext& context, CalcResult& result) {
    clear(result);
    Program* program = prepare(code, &result.error);
    if (program != nullptr) run(*program, context, result);
}

// Runs a prepared program against this context, resolving its slots first when the context differs
// from the last one used.
void Calculator::run(Program& program, CalculatorContext& context, CalcResult& result) {
    clear(result);
    resolve(program, context);
    // A program that only reads one variable through its slot is answered at once.
    if (program.ops.size() == 1 && program.ops[0].slot >= 0 && is_read(program.ops[0].kind)) {
        result.top.number = context.read_slot(program.ops[0].slot);
        result.ok = true;
        return;
    }
    // resolved=true means each term with a slot goes through the slot, and the others go through
    // the context's name-based calls.
    execute(program, context, true, result);
}

// Binds every term of the program to a slot of this context and rebuilds the lean form. It does
// this again only when a different context object is passed, so a program used with two contexts
// in turn is re-resolved on each switch.
void Calculator::resolve(Program& program, CalculatorContext& context) {
    if (program.resolved_for == &context) return;
    for (Op& op : program.ops) {
        // A negative slot means the context could not resolve the term. Such a term blocks the
        // lean form, and execute reads or writes it by name instead.
        if (is_term(op.kind)) op.slot = context.resolve(term_of(op.kind), op.name, op.index, op.unit);
    }
    program.resolved_for = &context;
    // The lean form: only for numbers (no text anywhere), every term through its slot, and a program short
    // enough for its stack to live on the machine stack (each word pushes one value at most).
    program.lean.clear();
    program.lean_registers = 0;
    if (program.ops.size() > kLeanOps) return;
    const auto& ops = program.ops;
    std::vector<bool> target(ops.size() + 1, false);  // where a jump lands: never inside a joined word
    int registers = 0;
    for (const Op& op : ops) {
        if (op.kind == OpKind::Text || (is_term(op.kind) && op.slot < 0)) return;
        // The lean form zeroes only registers below the highest one used, so registers counts up
        // to one past it: s3 and l1 give 4.
        if (op.kind == OpKind::Store || op.kind == OpKind::StorePop || op.kind == OpKind::Load) registers = std::max(registers, op.index + 1);
        // Marks each landing word, including one past the end, so fusion never swallows a word
        // that a jump lands on.
        if (op.kind == OpKind::JumpIfFalse || op.kind == OpKind::Jump) target[static_cast<std::size_t>(op.index)] = true;
    }
    // True when word i exists, has this kind and is not a jump target, so it may join the word
    // before it.
    auto is = [&](std::size_t i, OpKind kind) { return i < ops.size() && ops[i].kind == kind && !target[i]; };
    std::vector<LeanOp> lean;
    std::vector<int> place(ops.size() + 1, 0);  // each word's place in the lean form
    // Greedy fusion: a Number followed by a Binary becomes NumberBinary, and with a following
    // JumpIfFalse it becomes NumberBinaryJump; a Binary followed by a JumpIfFalse becomes
    // BinaryJump. For example, '(L:a) 2 > if{ 1 }' gives ReadLocal, NumberBinaryJump(>, 2), Number
    // 1.
    for (std::size_t i = 0; i < ops.size();) {
        const Op& op = ops[i];
        LeanOp l;
        l.kind = op.kind;
        l.fn = op.fn;
        l.number = op.number;
        // Terms carry their slot; every other word carries its index, which is a register, an
        // arity or a jump target.
        l.arg = is_term(op.kind) ? op.slot : op.index;
        std::size_t words = 1;
        if (op.kind == OpKind::Number && is(i + 1, OpKind::Binary)) {
            l.fn = ops[i + 1].fn;
            l.lean = LeanKind::NumberBinary;
            words = 2;
            if (is(i + 2, OpKind::JumpIfFalse)) {
                l.lean = LeanKind::NumberBinaryJump;
                l.arg = ops[i + 2].index;
                words = 3;
            }
        } else if (op.kind == OpKind::Binary && is(i + 1, OpKind::JumpIfFalse)) {
            l.lean = LeanKind::BinaryJump;
            l.arg = ops[i + 1].index;
            words = 2;
        }
        // Every word of a group maps to the group's lean place, so any jump target can be
        // remapped.
        for (std::size_t w = 0; w < words; ++w) place[i + w] = static_cast<int>(lean.size());
        lean.push_back(l);
        i += words;
    }
    // A jump to the end of ops lands at the end of the lean form.
    place[ops.size()] = static_cast<int>(lean.size());
    // Jump targets still count words of ops, and here they become places in the lean form. In the
    // example above, the if's target, word 5, becomes place 3.
    for (LeanOp& l : lean) {
        const bool jumps = l.lean == LeanKind::BinaryJump || l.lean == LeanKind::NumberBinaryJump ||
                           (l.lean == LeanKind::Word && (l.kind == OpKind::JumpIfFalse || l.kind == OpKind::Jump));
        if (jumps) l.arg = place[static_cast<std::size_t>(l.arg)];
    }
    program.lean = std::move(lean);
    program.lean_registers = registers;
}

// Same as the traced form, without a trace.
bool Calculator::run_number(Program& program, CalculatorContext& context, double* top) {
    return run_number(program, context, top, nullptr);
}

// Runs the lean form with doubles on the machine stack. It returns false without running anything
// when there is no lean form (text, an unresolved term, or more than 64 words), and the caller
// must then use another runner. Otherwise *top gets the top value, or 0 for an empty stack.
bool Calculator::run_number(Program& program, CalculatorContext& context, double* top, NumberTrace* trace) {
    resolve(program, context);
    if (program.lean.empty()) return false;
    // A program compiled from inside this one (through the context) leaves the cache as it is.
    struct Depth {
        int& depth;
        // The guard restores depth_ on every way out of this function.
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(depth_);
    double stack[kLeanOps];
    double registers[kRegisters];
    // Only the registers the program uses are zeroed; the others are never touched.
    for (int i = 0; i < program.lean_registers; ++i) registers[i] = 0.0;
    std::size_t height = 0;
    // Popping an empty stack gives 0 rather than failing.
    auto pop = [&]() -> double { return height == 0 ? 0.0 : stack[--height]; };
    const LeanOp* const ops = program.lean.data();
    const std::size_t size = program.lean.size();
    std::size_t pc = 0;
    while (pc < size) {
        const LeanOp& op = ops[pc];
        ++pc;
        switch (op.lean) {
            // A plain word falls through to the second switch; fused groups are handled here and
            // skip it.
            case LeanKind::Word: break;
            case LeanKind::NumberBinary: {
                const double a = pop();
                // The word's number is the right operand. With 5 on top, '2 >' computes 5 > 2 and
                // pushes 1, and '2 -' pushes 3.
                stack[height++] = apply(op.fn, a, op.number);
                continue;
            }
            case LeanKind::BinaryJump: {
                const double b = pop();
                const double a = pop();
                // The fused if{ jumps when the result is 0, just as a pushed result popped by
                // JumpIfFalse would, and it leaves nothing on the stack.
                if (apply(op.fn, a, b) == 0.0) pc = static_cast<std::size_t>(op.arg);
                continue;
            }
            case LeanKind::NumberBinaryJump: {
                const double a = pop();
                if (apply(op.fn, a, op.number) == 0.0) pc = static_cast<std::size_t>(op.arg);
                continue;
            }
        }
        switch (op.kind) {
            case OpKind::Number: stack[height++] = op.number; break;
            case OpKind::ReadAircraft:
            case OpKind::ReadLocal:
            case OpKind::ReadEnvironment:
            case OpKind::ReadProgram: {
                const double v = context.read_slot(op.arg);
                stack[height++] = v;
                if (trace != nullptr) {
                    // Only the first kTracedReads reads are recorded, but reads counts them all,
                    // so a count above that capacity shows the record is incomplete.
                    if (trace->reads < NumberTrace::kTracedReads) {
                        trace->slots[static_cast<std::size_t>(trace->reads)] = op.arg;
                        trace->values[static_cast<std::size_t>(trace->reads)] = v;
                    }
                    ++trace->reads;
                }
                break;
            }
            case OpKind::WriteAircraft:
            case OpKind::WriteLocal:
                // effects marks a run that wrote a variable or sent an event.
                if (trace != nullptr) trace->effects = true;
                context.write_slot(op.arg, pop());
                break;
            case OpKind::SendEvent:
                if (trace != nullptr) trace->effects = true;
                context.send_slot(op.arg, pop());  // an unknown event does nothing
                break;
            case OpKind::Unary:
                // Arity 0, as with pi, pushes without popping.
                if (op.arg == 0) {
                    stack[height++] = apply(op.fn, 0.0, 0.0);
                } else {
                    const double a = pop();
                    stack[height++] = apply(op.fn, a, 0.0);
                }
                break;
            case OpKind::Binary: {
                const double b = pop();
                const double a = pop();
                stack[height++] = apply(op.fn, a, b);
                break;
            }
            // Store keeps the value on the stack; with an empty stack it stores 0.
            case OpKind::Store: registers[op.arg] = height == 0 ? 0.0 : stack[height - 1]; break;
            case OpKind::StorePop: registers[op.arg] = pop(); break;
            case OpKind::Load: stack[height++] = registers[op.arg]; break;
            case OpKind::Dup:
                if (height != 0) {
                    stack[height] = stack[height - 1];
                    ++height;
                }
                break;
            case OpKind::Pop: pop(); break;
            case OpKind::Swap:
                if (height >= 2) std::swap(stack[height - 1], stack[height - 2]);
                break;
            case OpKind::Clear: height = 0; break;
            case OpKind::JumpIfFalse:
                if (pop() == 0.0) pc = static_cast<std::size_t>(op.arg);
                break;
            case OpKind::Jump: pc = static_cast<std::size_t>(op.arg); break;
            case OpKind::Quit: pc = size; break;
            case OpKind::Text: break;  // never in the lean form
        }
    }
    *top = height == 0 ? 0.0 : stack[height - 1];
    return true;
}

// True when the program was last resolved for this very context and has a lean form, so run_number
// would run it.
bool Calculator::is_lean(const Program& program, const CalculatorContext& context) {
    return program.resolved_for == &context && !program.lean.empty();
}

// The slot of a program that is a single variable read, or -1 when it is not one or was resolved
// for another context. The slot itself may be negative when the context could not resolve it.
int Calculator::lone_read(const Program& program, const CalculatorContext& context) {
    if (program.resolved_for != &context || program.ops.size() != 1 || !is_read(program.ops[0].kind)) return -1;
    return program.ops[0].slot;
}

// For a program of exactly a number followed by a variable write, such as '5 (>L:x)', this stores
// 5 in *value and returns the write's slot. Otherwise it returns -1 and leaves *value untouched.
int Calculator::constant_write(const Program& program, const CalculatorContext& context, double* value) {
    if (program.resolved_for != &context || program.ops.size() != 2 || program.ops[0].kind != OpKind::Number) return -1;
    const Op& write = program.ops[1];
    if (write.kind != OpKind::WriteLocal && write.kind != OpKind::WriteAircraft) return -1;
    *value = program.ops[0].number;
    return write.slot;
}

// Compiles and runs in a throwaway calculator, so this calculator's cache, stack and registers are
// left alone and the text is compiled on every call. resolved=false sends every term through the
// context's name-based calls.
CalcResult Calculator::run_uncached(std::string_view code, CalculatorContext& context) {
    CalcResult result;
    Calculator fresh;
    const Program* program = fresh.compile(code, &result.error);
    if (program == nullptr) return result;
    fresh.execute(*program, context, false, result);
    return result;
}

// The general interpreter. It runs any program, resolved or not, on Values that may point at the
// program's own text.
void Calculator::execute(const Program& program, CalculatorContext& context, bool resolved, CalcResult& result) {
    // The running program's stack and registers are the calculator's own, reused; a program run from inside
    // another (through the context) gets its own.
    struct Depth {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } depth(depth_);
    // Only the first-level run uses the calculator's own storage.
    const bool outermost = depth_ == 1;
    // The stack is used by its height. Each word pushes one value at most and jumps only go forward, so a
    // program never needs more room than it has words (the calculator's own grows only for a longer program
    // than any before, at its first run).
    std::vector<Value> own_stack;
    std::vector<Value>& room = outermost ? stack_ : own_stack;
    // A nested run never uses stack_, so the pointer taken below stays valid while the context
    // calls back into the calculator.
    if (room.size() < std::min(program.ops.size(), kMaxStack)) room.resize(std::min(program.ops.size(), kMaxStack));
    Value* const stack = room.data();
    std::size_t height = 0;
    std::unique_ptr<std::array<Value, kRegisters>> own_registers;
    if (!outermost) own_registers = std::make_unique<std::array<Value, kRegisters>>();
    std::array<Value, kRegisters>& registers = outermost ? registers_ : *own_registers;
    // Registers start empty at every run; the calculator's own are reset where the last run wrote them.
    std::uint64_t own_written = 0;
    std::uint64_t& written = outermost ? written_registers_ : own_written;
    // Clears each register whose bit is set, lowest first: countr_zero finds the bit and written
    // &= written - 1 drops it. For written = 0b1010, registers 1 and 3 are cleared and the mask
    // ends at 0.
    for (; written != 0; written &= written - 1) registers[static_cast<std::size_t>(std::countr_zero(written))] = Value{};

    // Popping an empty stack yields an empty Value, and push drops a value once the stack is full.
    auto pop = [&]() -> Value { return height == 0 ? Value{} : stack[--height]; };
    auto pop_number = [&]() -> double { return height == 0 ? 0.0 : stack[--height].number; };
    auto push = [&](Value v) {
        if (height < kMaxStack) stack[height++] = v;
    };
    auto push_number = [&](double v) { push(Value{v, nullptr}); };

    const auto& ops = program.ops;
    std::size_t pc = 0;
    while (pc < ops.size()) {
        const Op& op = ops[pc];
        ++pc;
        // A term uses its slot only when this run was resolved and the slot exists; otherwise it
        // goes by name.
        const bool by_slot = resolved && op.slot >= 0;
        switch (op.kind) {
            case OpKind::Number: push_number(op.number); break;
            // Text is pushed as a pointer to the op's own string with number 0, so arithmetic on
            // it sees 0. It is copied only into the final result.
            case OpKind::Text: push(Value{0.0, &op.name}); break;
            case OpKind::ReadAircraft:
                push_number(by_slot ? context.read_slot(op.slot) : context.read_aircraft(op.name, op.index, op.unit));
                break;
            case OpKind::WriteAircraft: {
                const double v = pop_number();
                if (by_slot) context.write_slot(op.slot, v);
                else context.write_aircraft(op.name, op.index, op.unit, v);
                break;
            }
            case OpKind::ReadLocal: push_number(by_slot ? context.read_slot(op.slot) : context.read_local(op.name, op.unit)); break;
            case OpKind::WriteLocal: {
                const double v = pop_number();
                if (by_slot) context.write_slot(op.slot, v);
                else context.write_local(op.name, op.unit, v);
                break;
            }
            case OpKind::ReadEnvironment:
                push_number(by_slot ? context.read_slot(op.slot) : context.read_environment(op.name, op.unit));
                break;
            case OpKind::ReadProgram: push_number(by_slot ? context.read_slot(op.slot) : context.read_program(op.name, op.unit)); break;
            case OpKind::SendEvent: {
                const double v = pop_number();
                // An unknown event records the error, yet result.ok still ends true.
                if (!(by_slot ? context.send_slot(op.slot, v) : context.send_event(op.name, v))) {
                    result.error = "unknown key event '" + op.name + "'";
                    // An unknown event does nothing; the rest of the program still runs.
                }
                break;
            }
            case OpKind::Unary: {
                if (op.index == 0) {
                    push_number(apply(op.fn, 0.0, 0.0));
                } else {
                    const double a = pop_number();
                    push_number(apply(op.fn, a, 0.0));
                }
                break;
            }
            case OpKind::Binary: {
                const double b = pop_number();
                const double a = pop_number();
                push_number(apply(op.fn, a, b));
                break;
            }
            case OpKind::Store:
                registers[static_cast<std::size_t>(op.index)] = height == 0 ? Value{} : stack[height - 1];
                // Marks the register for clearing at the next run. The index is below 50, so the
                // shift fits in 64 bits.
                written |= std::uint64_t{1} << op.index;
                break;
            case OpKind::StorePop:
                registers[static_cast<std::size_t>(op.index)] = pop();
                written |= std::uint64_t{1} << op.index;
                break;
            case OpKind::Load: push(registers[static_cast<std::size_t>(op.index)]); break;
            case OpKind::Dup:
                if (height != 0) push(stack[height - 1]);
                break;
            // Pop discards the top value, whether text or number.
            case OpKind::Pop: pop_number(); break;
            case OpKind::Swap:
                if (height >= 2) std::swap(stack[height - 1], stack[height - 2]);
                break;
            case OpKind::Clear: height = 0; break;
            case OpKind::JumpIfFalse:
                if (pop_number() == 0.0) pc = static_cast<std::size_t>(op.index);
                break;
            case OpKind::Jump: pc = static_cast<std::size_t>(op.index); break;
            case OpKind::Quit: pc = ops.size(); break;
        }
    }
    // ok is set even after an unknown event. An empty stack leaves top as it was.
    result.ok = true;
    if (height != 0) {
        const Value& top = stack[height - 1];
        result.top.number = top.number;
        // A text on top is copied out because it points into the program.
        if (top.text != nullptr) {
            result.top.is_text = true;
            result.top.text = *top.text;
        }
    }
}

}  // namespace sim
