#include "Orvane/Args/Paginate.hpp"

#include "Orvane/Exception.hpp"

namespace Orvane {

Args::Paginate::Paginate(std::size_t start, std::size_t size) : start_(start), size_(size) {
    if (size_ == 0) throw Exception::InvalidParameter("A page must hold at least one record.");
}

std::size_t Args::Paginate::apply(nlohmann::json& data) const {
    if (!data.is_array()) return 0;
    const std::size_t total = data.size();
    nlohmann::json page = nlohmann::json::array();
    for (std::size_t i = start_; i < total && i - start_ < size_; ++i) page.push_back(std::move(data[i]));
    data = std::move(page);
    return total;
}

}  // namespace Orvane
