// Column lists that both stores select in the same order (their rows are read by position, by
// ReadRecord and ReadCampaigns in each store), as literals that each store joins with its own
// clauses: every statement stays one fixed text, and the lists cannot drift apart.
#pragma once

// The six members of a project record, from project_records or version_records.
#define LUMO_RECORD_COLUMNS                                                                                  \
    "test_ads, show_ads, show_cross_promo, enable_log, campaign_type, campaign_override"

// Campaigns with the promoted project's store facts; a WHERE clause follows.
#define LUMO_CAMPAIGNS_WITH_PROJECTS                                                                         \
    "SELECT c.project_id, c.platform, c.scope, c.download_link, c.position, c.active, p.name, p.brand, "     \
    "p.category FROM campaigns c JOIN projects p ON p.id = c.project_id "
