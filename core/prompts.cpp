/*
 * Hands out the installed Prompts object or, while there is none, a fallback that prints to
 * standard error and declines.
 */
#include "prompts.h"

#include <cstdio>

namespace zormina {

namespace {

class StderrPrompts : public Prompts {
public:
    void message(const QString& caption, const QString& text) override { print(caption, text); }
    bool question(const QString& caption, const QString& text) override {
        print(caption, text);
        return false;
    }
    void info(const QString& text) override { print(QString(), text); }
    void error(const QString& text) override { print(QString(), text); }
    // Acts as if cancelled and leaves the caller's value untouched.
    bool inputQuery(const QString& caption, const QString& prompt, QString&, int) override {
        print(caption, prompt);
        return false;
    }

private:
    static void print(const QString& caption, const QString& text) {
        std::fprintf(stderr, "%s %s\n", qPrintable(caption), qPrintable(text));
    }
};

// A function-local static, so it is ready even when used during the start-up of other statics.
Prompts*& installed() {
    static Prompts* p = nullptr;
    return p;
}

}  // namespace

Prompts& prompts() {
    static StderrPrompts fallback;
    Prompts* p = installed();
    return p ? *p : fallback;
}

// Only the pointer is kept, so p must outlive its use or be replaced first.
void setPrompts(Prompts* p) { installed() = p; }

}  // namespace zormina
