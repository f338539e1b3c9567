// A small recursive-descent compiler to a tree, evaluated by walking it. Names
// are resolved on every evaluation, so one compiled column serves whatever table
// is current when the row is drawn.
#include "runtime/table/expression.h"

#include <algorithm>
#include <vector>

#include "runtime/core/error.h"
#include "runtime/core/names.h"
#include "runtime/core/variables.h"
#include "runtime/table/workarea.h"
#include "runtime/text/number_text.h"

namespace rt {

// A number uses only number, a name only name; negation keeps its operand in left, and a binary
// node uses op and both children. Nodes are const once linked, so copies of an Expression can
// share one tree.
struct Expression::Node {
  enum class Kind { kNumber, kName, kNegate, kBinary };
  Kind kind = Kind::kNumber;
  Number number;
  std::string name;  // canonical
  char op = 0;
  std::shared_ptr<const Node> left, right;
};

namespace {

using Node = Expression::Node;
using NodePtr = std::shared_ptr<const Node>;

// Has one method per precedence level, each calling the next tighter one: sum, product, unary,
// primary. A null node means a syntax error and is passed up to parse. The text is only viewed and
// must outlive the parser, while nodes hold their own copies of names.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  NodePtr parse() {
    NodePtr root = sum();
    skip_blanks();
    // Text left over after a complete sum is an error, so "A B" fails as a whole instead of
    // compiling as A.
    return root && pos_ == text_.size() ? root : nullptr;
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool take(char c) {
    skip_blanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  static NodePtr binary(char op, NodePtr left, NodePtr right) {
    if (!left || !right) return nullptr;
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::kBinary;
    n->op = op;
    n->left = std::move(left);
    n->right = std::move(right);
    return n;
  }

  // Folding into left makes operators of equal rank group from the left: "10-4-3" is (10-4)-3 = 3.
  // A missing right operand makes left null, which ends the loop and reports the failure.
  NodePtr sum() {
    NodePtr left = product();
    while (left) {
      if (take('+')) {
        left = binary('+', left, product());
      } else if (take('-')) {
        left = binary('-', left, product());
      } else {
        break;
      }
    }
    return left;
  }

  NodePtr product() {
    NodePtr left = unary();
    while (left) {
      if (take('*')) {
        left = binary('*', left, unary());
      } else if (take('/')) {
        left = binary('/', left, unary());
      } else {
        break;
      }
    }
    return left;
  }

  // Signs bind tighter than * and /, and may repeat: "-2*3" negates 2 first, and "--5" is 5. A
  // leading plus leaves no node.
  NodePtr unary() {
    if (take('+')) return unary();
    if (take('-')) {
      NodePtr operand = unary();
      if (!operand) return nullptr;
      auto n = std::make_shared<Node>();
      n->kind = Node::Kind::kNegate;
      n->left = std::move(operand);
      return n;
    }
    return primary();
  }

  NodePtr primary() {
    if (take('(')) {
      NodePtr inner = sum();
      return inner && take(')') ? inner : nullptr;
    }
    skip_blanks();
    if (pos_ >= text_.size()) return nullptr;
    char c = text_[pos_];
    auto is_digit = [](char ch) { return ch >= '0' && ch <= '9'; };
    auto is_letter = [](char ch) {
      return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
    };
    // The decimals written are counted for display: "12.50" carries 2. Digits may be absent on one
    // side of the point, so ".5" and "5." are both accepted.
    if (is_digit(c) || c == '.') {
      size_t start = pos_;
      while (pos_ < text_.size() && is_digit(text_[pos_])) ++pos_;
      int decimals = 0;
      if (pos_ < text_.size() && text_[pos_] == '.') {
        ++pos_;
        while (pos_ < text_.size() && is_digit(text_[pos_])) {
          ++pos_;
          ++decimals;
        }
      }
      if (pos_ == start + 1 && text_[start] == '.') return nullptr;  // a point alone is no number
      auto n = std::make_shared<Node>();
      n->number = Number{parse_number(text_.substr(start, pos_ - start)), 0, decimals};
      return n;
    }
    if (is_letter(c)) {
      size_t start = pos_;
      while (pos_ < text_.size() && (is_letter(text_[pos_]) || is_digit(text_[pos_]))) ++pos_;
      auto n = std::make_shared<Node>();
      n->kind = Node::Kind::kName;
      // Made canonical here once, so evaluation can use the name for lookup as it is.
      n->name = canonical_name(text_.substr(start, pos_ - start));
      return n;
    }
    return nullptr;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// When raise returns after a type error, the result is an empty Value. That is no number either,
// so an enclosing operator raises in turn.
Value evaluate_node(const Node& n) {
  switch (n.kind) {
    case Node::Kind::kNumber:
      return Value(n.number);
    case Node::Kind::kName: {
      // Position 0 means the current table has no such field; only then is a variable looked up,
      // which raises if there is none. A field therefore hides a variable of the same name.
      if (int position = FIELDPOS(n.name)) return FIELDGET(position);
      return variable(n.name);
    }
    case Node::Kind::kNegate: {
      Value v = evaluate_node(*n.left);
      if (!v.is_number()) {
        raise(Error::argument('-'));
        return {};
      }
      return Value(Number{-v.num(), 0, v.number().decimals});
    }
    case Node::Kind::kBinary: {
      Value a = evaluate_node(*n.left);
      // Both operands are evaluated before either is checked, so errors inside them are raised
      // before the operator's own.
      Value b = evaluate_node(*n.right);
      if (!a.is_number() || !b.is_number()) {
        raise(Error::argument(n.op));
        return {};
      }
      const Number& x = a.number();
      const Number& y = b.number();
      switch (n.op) {
        case '+':
          return Value(Number{x.value + y.value, 0, std::max(x.decimals, y.decimals)});
        case '-':
          return Value(Number{x.value - y.value, 0, std::max(x.decimals, y.decimals)});
        case '*':
          // The decimals add up so that no digit of the product is hidden: 1.25 * 0.5 shows 0.625
          // with 2 + 1 = 3.
          return Value(Number{x.value * y.value, 0, x.decimals + y.decimals});
        default:
          if (y.value == 0) {
            raise(Error::zero_divisor('/'));
            // If the error handler lets the program go on, the quotient counts as zero.
            return Value(Number{0, 0, 0});
          }
          // A quotient shows the default two decimals at least.
          return Value(Number{x.value / y.value, 0, std::max({x.decimals, y.decimals, 2})});
      }
    }
  }
  return {};
}

}  // namespace

Expression Expression::compile(std::string_view text) {
  Expression e;
  e.text_ = std::string(text);
  // Parses the stored copy, not the caller's text. A failed parse leaves the root null, which
  // evaluate turns into an empty Value without raising.
  e.root_ = Parser(e.text_).parse();
  return e;
}

Value Expression::evaluate() const { return root_ ? evaluate_node(*root_) : Value(); }

}  // namespace rt
