// Control steps: loops, conditionals and application over steps.
//
// A step is any callable that may have effects and yields a value; the
// operations here call the steps they are given, in the order stated, on the
// calling thread, and let any exception from a step pass through unchanged.
#pragma once

#include <utility>

namespace model {

// Runs `body` as long as `cond` yields true, testing before each run.
template <class Cond, class Body>
void whileM(Cond cond, Body body) {
  while (cond()) body();
}

// Runs `step` until it yields false.
template <class Step>
void repeatWhileM(Step step) {
  while (step()) {
  }
}

// Runs `body`, then `cond`, until `cond` yields true; `body` runs at least once.
template <class Body, class Cond>
void doUntilM(Body body, Cond cond) {
  do {
    body();
  } while (!cond());
}

template <class Cond, class Body>
void whenM(Cond cond, Body body) {
  if (cond()) body();
}

template <class Cond, class Body>
void unlessM(Cond cond, Body body) {
  if (!cond()) body();
}

// Runs `cond`, then one of the two steps, and yields that step's value.
template <class Cond, class Then, class Else>
auto ifM(Cond cond, Then thenStep, Else elseStep) {
  return cond() ? thenStep() : elseStep();
}

// Runs `second` only when `first` yields true.
template <class First, class Second>
bool andM(First first, Second second) {
  return first() && second();
}

template <class Step>
bool notM(Step step) {
  return !step();
}

// Runs the step that `f` gives for `x`.
template <class F, class X>
decltype(auto) applyStep(F f, X&& x) {
  return f(std::forward<X>(x));
}

// Runs `fStep`, then `xStep`, and applies the first result to the second.
template <class FStep, class XStep>
auto apM(FStep fStep, XStep xStep) {
  auto f = fStep();
  auto x = xStep();
  return f(std::move(x));
}

}  // namespace model
