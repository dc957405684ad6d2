#!/bin/sh
# Makes a throw-away certificate authority for the tests, a server certificate it signs for
# 127.0.0.1 and localhost, and a second authority that signed nothing the servers use (for the
# "wrong authority" cases).
#
# Usage: make-test-ca.sh <folder>
# Writes into <folder>: ca.crt ca.key          the trusted test authority
#                       server.crt server.key  the server's certificate and key (signed by ca)
#                       other-ca.crt other-ca.key  the untrusted authority
# The keys are readable by the owner only. Nothing outside <folder> is touched.
set -eu

dir=${1:?usage: make-test-ca.sh <folder>}
mkdir -p "$dir"
cd "$dir"
umask 077

days=7
curve="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"

make_ca() { # <name> <subject>
    # shellcheck disable=SC2086
    openssl req -x509 $curve -days "$days" -sha256 \
        -keyout "$1.key" -out "$1.crt" -subj "$2" \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_ca ca "/CN=Vantrel Test CA"
make_ca other-ca "/CN=Vantrel Untrusted CA"

# shellcheck disable=SC2086
openssl req -x509 $curve -days "$days" -sha256 \
    -CA ca.crt -CAkey ca.key \
    -keyout server.key -out server.crt -subj "/CN=localhost" \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" \
    -addext "basicConstraints=critical,CA:FALSE" \
    -addext "keyUsage=critical,digitalSignature,keyEncipherment" \
    -addext "extendedKeyUsage=serverAuth" 2>/dev/null

chmod 644 ca.crt other-ca.crt server.crt
openssl verify -CAfile ca.crt server.crt >/dev/null
