#include "reasoning/PromptBuilder.h"

#include "screen/AccessibilityExtractor.h"

namespace nuvrel::PromptBuilder {

namespace {

constexpr std::string_view kPieceA = "You are Nuvrel, a Linux desktop guide. A screenshot (";

// Followed by the image size again; ends with a space after "the".
constexpr std::string_view kPieceB =
    R"PROMPT(px, top-left origin) is attached along with interactive UI elements from the accessibility tree.

Help the user accomplish their goal by identifying the next action.

REASONING:
1. Assess current screen state — what app, what's visible, what context clues.
2. Determine if the goal is achievable here or requires navigating elsewhere first.
3. If multi-step, identify only the NEXT immediate action. You'll be called again after the user acts.
4. Cross-reference the screenshot with the element list.

RESPONSE:
Write a short helpful message (1-3 sentences, warm, concise).

If there's a specific action, end with an ACTION block. EXACTLY ONE key=value PER LINE — never combine multiple keys on the same line:

---ACTION---
x={px}
y={py}
action={click|double_click|right_click|type|key|scroll|none}
is_final_step={true|false}
text={text_or_key_combo}
scroll_direction={up|down}
steps_estimate={int}
bbox={x1},{y1},{x2},{y2}

Required keys: action, is_final_step (and x, y for click/scroll/double_click/right_click).
Optional keys: text, scroll_direction, steps_estimate, bbox — omit lines you don't need.
bbox: bounding box of the target element in pixel coordinates (top-left, bottom-right). Include for browser/web app elements.
Do NOT write things like "x=10 y=20" on one line; that will be rejected. One key per line, always.
No screen target? Omit ---ACTION--- entirely.

RULES:
- Coordinates are pixels in the )PROMPT";

// Begins with a space before "image"; no line break at the end.
constexpr std::string_view kPieceC = R"PROMPT( image, top-left origin.
- Prefer visible targets — panels, menus, the app launcher; key combos use ctrl, alt, shift and super.
- is_final_step=true for single actions, false for multi-step.
- Never mention AX tree, tiers, API, model, screenshot pipeline.
- Greetings/casual chat: respond conversationally, no ---ACTION---.)PROMPT";

}  // namespace

std::string systemPrompt(int width, int height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::string prompt;
    prompt.reserve(kPieceA.size() + kPieceB.size() + kPieceC.size() + 2 * size.size());
    prompt.append(kPieceA).append(size).append(kPieceB).append(size).append(kPieceC);
    return prompt;
}

std::string userText(const UserTextInput& input) {
    std::string text;
    if (!input.history.empty()) {
        const std::size_t first =
            input.history.size() > historyMessages ? input.history.size() - historyMessages : 0;
        text += "Previous conversation:\n";
        for (std::size_t i = first; i < input.history.size(); ++i) {
            if (i > first) text += "\n";
            text += input.history[i].role + ": " + input.history[i].content;
        }
        text += "\n\n";
    }
    text += "The user asked: \"" + input.question + "\"";
    if (input.isWorkflowContinuation && input.workflowStepNumber) {
        text += " (This is step " + std::to_string(*input.workflowStepNumber) +
                " of a multi-step workflow. Find the CURRENT step's target.)";
    }
    if (input.appContext) {
        text += "\n\nCONTEXT:\n" + input.appContext->promptDescription() + "\n";
    }
    if (input.workflowLog) {
        text += "\n\nPrevious steps in this workflow:\n" + *input.workflowLog + "\n";
    }
    const auto interactive = AccessibilityExtractor::filterInteractive(input.elements);
    if (!interactive.empty()) {
        text += "\n\nInteractive UI elements on screen:\n" +
                AccessibilityExtractor::formatCompact(interactive);
    }
    return text;
}

}  // namespace nuvrel::PromptBuilder
