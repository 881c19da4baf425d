#include "app/cli/ElementsInput.h"

#include <string>

#include "app/cli/RecordJsonInput.h"

namespace nuvrel::cli {

std::vector<AXElementInfo> readElementsFromStdin() {
    nlohmann::json doc = readJsonFromStdin();
    // Question inputs (as `prompt user` reads them) carry the list under "elements".
    if (doc.is_object() && doc.contains("elements")) doc = doc["elements"];
    if (!doc.is_array())
        throw std::invalid_argument("standard input is not a JSON array of elements");
    std::vector<AXElementInfo> elements;
    elements.reserve(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        try {
            elements.push_back(elementFromJson(doc[i]));
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("element " + std::to_string(i) + ": " + e.what());
        }
    }
    return elements;
}

}  // namespace nuvrel::cli
