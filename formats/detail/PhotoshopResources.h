#pragma once
// Photoshop's image resources (a JPEG's APP13 after its name): a run of "8BIM" records, of which
// number 0x0404 holds the IPTC records and 0x0425 their digest.

#include <cstdint>
#include <vector>

// The IPTC records among the resources; empty when there are none.
std::vector<std::uint8_t> IptcFromResources(const std::uint8_t* data, std::size_t size);
// The resources with their IPTC record replaced by `iptc` (left out when it is empty); the
// digest stays only when the records are those it was made of. Resources past a damaged record
// are left out.
std::vector<std::uint8_t> ResourcesWithIptc(const std::vector<std::uint8_t>& resources,
                                            const std::vector<std::uint8_t>& iptc);
