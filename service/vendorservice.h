// The HTTP side of the vendor service: the service information, login and
// sign-up, the plan page, and a Date header on every reply so that the
// service can also be the client's time source.
#pragma once

#include "accountstore.h"
#include "wire.h"

#include <httplib.h>

#include <string>

namespace vendor {

struct ServiceOptions {
    std::string host = "127.0.0.1";
    int port = 8417;
    bool verbose = false; // one line on stderr per request
};

class VendorService
{
public:
    VendorService(const ServiceOptions &options, AccountStore &accounts);

    // Takes the port. On failure *error says why (for instance that the port
    // is taken by another program).
    bool bind(std::string *error);
    // Answers requests until stop() is called from another thread.
    void run();
    void stop();
    bool isRunning() const { return m_server.is_running(); }

private:
    void route(const httplib::Request &request, httplib::Response &response);
    void serviceInformation(const httplib::Request &request, httplib::Response &response);
    void accountRequest(const httplib::Request &request, httplib::Response &response);
    std::string login(const Query &query) const;
    std::string signUp(const Query &query);
    void plan(const httplib::Request &request, httplib::Response &response) const;
    std::string ownAddress() const;

    ServiceOptions m_options;
    AccountStore &m_accounts;
    httplib::Server m_server;
};

} // namespace vendor
