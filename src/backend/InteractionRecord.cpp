#include "backend/InteractionRecord.h"

namespace nuvrel {

InteractionRecord InteractionRecord::make(const std::string& appId, const AppContext& appContext,
                                          std::int64_t elementCount,
                                          const std::optional<ResolvedHighlight>& result) {
    InteractionRecord r;
    auto& c = r.context;
    c.appId = appId;
    c.appName = appContext.appName;
    c.windowTitle = appContext.windowTitle;
    c.appCategory = std::string(rawValue(appContext.category));
    c.browserUrl = appContext.browserURL;
    c.isModal = appContext.isModal;
    c.modalTitle = appContext.modalTitle;
    c.elementCount = elementCount;
    if (!result) return r;
    r.confidence = result->confidence;
    r.tier = tierNumber(result->tier);
    if (result->guidanceText) {
        r.caption = *result->guidanceText;
        return r;
    }
    r.caption = result->isFinalStep ? result->caption : "Step 1: " + result->caption;
    r.isMultiStep = !result->isFinalStep;
    r.stepCount = result->totalStepsEstimate;
    c.elementLabel = result->resolvedElementLabel;
    c.elementRole = result->resolvedElementRole;
    c.wasSnapped = result->resolvedElementLabel.has_value();
    return r;
}

}  // namespace nuvrel
