// An insertion-ordered map with the behaviour the saved game relies on from .NET's Dictionary:
// entries enumerate in the order they were added (nothing is ever removed), which is also the
// order they stand in the file.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace save {

template <class K, class V>
class Dictionary {
public:
    using Entry = std::pair<K, V>;

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries) {
        for (const Entry& e : entries) Set(e.first, e.second);
    }

    const V* Find(const K& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &entries_[it->second].second;
    }
    V* Find(const K& key) { return const_cast<V*>(std::as_const(*this).Find(key)); }
    bool Contains(const K& key) const { return index_.count(key) != 0; }

    // Adds the entry at the end; false, changing nothing, when the key already has one.
    bool Add(K key, V value) {
        auto [it, added] = index_.try_emplace(key, entries_.size());
        if (added) entries_.emplace_back(std::move(key), std::move(value));
        return added;
    }

    // Replaces the key's value in place, or adds the entry at the end.
    void Set(const K& key, V value) {
        if (V* v = Find(key)) *v = std::move(value);
        else Add(key, std::move(value));
    }

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    typename std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
    typename std::vector<Entry>::const_iterator end() const { return entries_.end(); }

    // Order matters: two dictionaries with the same entries in another order are written
    // differently.
    bool operator==(const Dictionary& other) const { return entries_ == other.entries_; }

private:
    std::vector<Entry> entries_;
    std::map<K, std::size_t> index_;
};

}  // namespace save
