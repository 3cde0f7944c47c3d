/*
 * Holds the fixed table of business events and finds an entry by its key. The table is built once,
 * on first use, and both functions hand out views into that one copy, so callers share it and own
 * nothing. An entry's texts carry {{name}} placeholders, and each name used in a subject or body
 * also stands in that entry's variable list. This code does not fill the placeholders in: it
 * returns the texts as written.
 */
#include "app/services/notify/notification_event_catalog.h"

namespace app {

// The table is a function-local static: the first call builds it, even if several threads arrive
// at once, and later calls return the same vector. The reference stays valid until static objects
// are destroyed at exit, and being const it cannot be reordered or changed by a caller. Other
// static objects may call this during start-up without depending on the order in which source
// files are initialised.
const std::vector<NotificationEvent>& NotificationEventCatalog::all() {
  // Entries are filled by position: key, category, title, description, variables, subject, body.
  // Apart from the variables these are all strings, so two swapped ones still compile. The
  // variable list may name more than the default texts use; visit.prep_blocked offers via and note
  // but mentions neither. In job.enroute {{eta}} follows {{job_title}} with no space, so its value
  // has to bring its own separator, and an empty value still leaves a proper sentence. Adjacent
  // string literals are joined as they stand, so a space at a line break must be inside the
  // quotes.
  static const std::vector<NotificationEvent> events{
      {"show.configuration_submitted",
       "Show",
       "Configuration submitted",
       "A visitor finished configuring a product on your storefront and asked for a quote.",
       {"reference_code", "machine_name", "customer_name", "customer_email", "company_name",
        "quantity", "total"},
       "New Show configuration: {{machine_name}}",
       "{{customer_name}} ({{company_name}}) configured {{machine_name}} ×{{quantity}} for "
       "{{total}}.\nReference {{reference_code}}."},
      {"show.feature_request_submitted",
       "Show",
       "Custom feature requested",
       "A customer asked for something your catalog does not offer yet. Point this at your "
       "engineering group.",
       {"reference_code", "title", "details", "machine_name", "customer_name", "customer_email",
        "company_name"},
       "Engineering review needed: {{title}}",
       "{{customer_name}} asked for \"{{title}}\" on {{machine_name}}.\n\n{{details}}\n\nReference "
       "{{reference_code}}."},
      {"show.feature_request_approved",
       "Show",
       "Feature request approved",
       "Engineering approved a custom request. Usually routed to sales so they can quote it.",
       {"reference_code", "title", "notes", "machine_name", "customer_name", "estimated_hours",
        "estimated_cost"},
       "Approved: {{title}}",
       "Engineering approved \"{{title}}\" ({{reference_code}}) for {{customer_name}}.\nEstimate: "
       "{{estimated_hours}} h / {{estimated_cost}}.\n\n{{notes}}"},
      {"show.feature_request_rejected",
       "Show",
       "Feature request rejected",
       "Engineering declined a custom request. Route to whoever tells the customer.",
       {"reference_code", "title", "notes", "machine_name", "customer_name"},
       "Not feasible: {{title}}",
       "Engineering declined \"{{title}}\" ({{reference_code}}).\n\n{{notes}}"},
      {"show.feature_request_updated",
       "Show",
       "Feature request status changed",
       "Any other status move — in review, needs info, quoted.",
       {"reference_code", "title", "status", "notes", "customer_name"},
       "Feature request {{status}}: {{title}}",
       "\"{{title}}\" ({{reference_code}}) moved to {{status}}.\n\n{{notes}}"},
      {"show.quote_requested",
       "Show",
       "Quote requested from the store",
       "A visitor submitted a cart as a quote request rather than paying online.",
       {"reference_code", "items", "item_count", "total", "customer_name", "customer_email",
        "company_name"},
       "New quote request {{reference_code}}",
       "{{customer_name}} ({{company_name}}) requested a quote for {{item_count}} item(s): "
       "{{items}}.\nEstimated {{total}}."},
      {"show.order_paid_pending",
       "Show",
       "Online order started checkout",
       "A visitor started paying for a cart. Useful for abandoned-checkout follow-up.",
       {"reference_code", "items", "total", "customer_name", "customer_email"},
       "Checkout started {{reference_code}}",
       "{{customer_name}} started checkout for {{items}} ({{total}})."},
      {"show.order_paid",
       "Show",
       "Online order paid",
       "Payment cleared for a storefront order. Route this to whoever picks and ships.",
       {"reference_code", "items", "total", "customer_name", "customer_email", "company_name"},
       "Paid order {{reference_code}} — ready to pick",
       "{{customer_name}} paid {{total}} for {{items}}.\nOrder {{reference_code}} is ready to pick "
       "and ship."},
      {"show.low_stock",
       "Show",
       "Storefront item ran low",
       "A published, inventory-tracked product dropped to or below its safety stock.",
       {"product_name", "sku", "available", "safety_stock"},
       "Low stock: {{product_name}}",
       "{{product_name}} ({{sku}}) is down to {{available}} available against a {{safety_stock}} "
       "buffer."},
      {"visit.addon_requested",
       "Jobs",
       "Customer asked for extra work",
       "A customer replied to a visit reminder asking for something on top of the booked work. "
       "Route it to whoever prices jobs.",
       {"client_name", "job_title", "request_text", "source"},
       "Extra work: {{client_name}}",
       "{{client_name}} asked for \"{{request_text}}\" on {{job_title}}.\nPrice it in Baltrune and "
       "they can approve it by text."},
      {"visit.addon_approved",
       "Jobs",
       "Customer approved extra work",
       "A quoted extra was accepted. The crew needs to know before they turn up, and it is now "
       "billable.",
       {"client_name", "request_text", "price", "via"},
       "Approved: {{request_text}}",
       "{{client_name}} approved \"{{request_text}}\" at {{price}} ({{via}})."},
      {"visit.addon_declined",
       "Jobs",
       "Customer declined extra work",
       "A quoted extra was turned down, so nobody should do it.",
       {"client_name", "request_text", "price", "via"},
       "Declined: {{request_text}}",
       "{{client_name}} declined \"{{request_text}}\" ({{via}})."},
      {"visit.prep_confirmed",
       "Jobs",
       "Customer confirmed the site is ready",
       "A visit that needed the customer to do something first has been cleared to go ahead.",
       {"client_name", "job_title", "via", "note"},
       "Ready: {{job_title}}",
       "{{client_name}} confirmed the site is ready for {{job_title}} ({{via}})."},
      {"visit.prep_blocked",
       "Jobs",
       "Site not confirmed before the cutoff",
       "Nobody confirmed the site was ready in time. Depending on the schedule, the visit is "
       "either flagged for the crew or off the route. Worth a phone call either way.",
       {"client_name", "job_title", "via", "note"},
       "Not confirmed: {{job_title}}",
       "{{client_name}} never confirmed the site was ready for {{job_title}}."},
      {"job.enroute",
       "Jobs",
       "Technician is on the way",
       "A tech tapped \"On my way\" from the job. The customer is texted from the company number "
       "and the office is told, so the whole visit is on the company record — not the tech's "
       "personal phone.",
       {"client_name", "job_title", "eta", "technician"},
       "On the way: {{job_title}}",
       "{{technician}} is on the way to {{client_name}} for {{job_title}}{{eta}}."},
      {"job.arrived",
       "Jobs",
       "Technician arrived on site",
       "A tech tapped \"Arrived\" from the job. The customer is notified from the company number "
       "and the arrival is recorded for the company.",
       {"client_name", "job_title", "technician"},
       "Arrived: {{job_title}}",
       "{{technician}} arrived at {{client_name}} for {{job_title}}."},
  };
  // Returned by reference, so no call copies the table, and the pointers that byKey gives out
  // refer to these same elements.
  return events;
}

// Walks the table from the front and compares whole keys, case included: "job.arrived" finds its
// entry, "Job.Arrived" and "job" find none. If two entries had the same key, the first would win
// and the second could never be reached, so keys have to stay unique. The result points into the
// shared table; callers must not delete it and may keep it while the program runs.
const NotificationEvent* NotificationEventCatalog::byKey(const std::string& key) {
  for (const auto& event : all())
    if (event.key == key) return &event;
  // An unknown or empty key ends here, as no entry has an empty key. Callers therefore have to
  // test the pointer before they use it.
  return nullptr;
}

}  // namespace app
