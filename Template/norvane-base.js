// Shared by the main map page and the geofence page: the map with its
// offline country outlines and optional tiles, and the overview map.
//
// The page works without internet: the Natural Earth country outlines shipped
// with the program are always drawn; the tiles of the page's "tiles" query
// parameter (the program's tile scheme) are laid over them where there are any.
var NorvaneBase = (function () {
  'use strict';

  var kDefaultCenter = [25.03279, 121.55991];
  var kDefaultZoom = 3;
  var kOverviewZoomOffset = 5;
  var offlineStyle = { color: '#8a8f98', weight: 1, fillColor: '#f4f1e8', fillOpacity: 1 };

  function readParameter(name) {
    var query = window.location.search.replace(/^\?/, '').split('&');
    for (var i = 0; i < query.length; i++) {
      var pair = query[i].split('=');
      if (decodeURIComponent(pair[0]) === name && pair.length > 1) return decodeURIComponent(pair.slice(1).join('='));
    }
    return '';
  }

  // Leaflet shows an attribution as HTML; the program's is plain text.
  function escapeText(text) {
    var span = document.createElement('span');
    span.textContent = text;
    return span.innerHTML;
  }

  function loadCountries(done) {
    var request = new XMLHttpRequest();
    request.open('GET', 'vendor/countries-110m.json');
    request.onload = function () {
      try {
        var topology = JSON.parse(request.responseText);
        done(topojson.feature(topology, topology.objects.countries));
      } catch (e) { /* no outlines: the tiles (if any) still show */ }
    };
    request.send();
  }

  // The map in the element "map", with `options` for L.map.
  function createMap(options) {
    var map = L.map('map', options).setView(kDefaultCenter, kDefaultZoom, { animate: false });
    var offlineLayers = [];
    loadCountries(function (countries) {
      offlineLayers.push(L.geoJSON(countries, { style: offlineStyle, interactive: false }).addTo(map).bringToBack());
    });
    // The program serves the tiles (its MBTiles file, its cache, the tile server) and names their source.
    var tileUrl = readParameter('tiles');
    var tileLayer = null;
    if (tileUrl) {
      tileLayer = L.tileLayer(tileUrl, { maxZoom: 19, crossOrigin: false,
        attribution: escapeText(readParameter('attribution')) }).addTo(map);
    }
    return { map: map, offlineLayers: offlineLayers, tileUrl: tileUrl, tileLayer: tileLayer };
  }

  // "AddOverviewMap": a small map in the lower right corner that follows `map`; made once.
  function overviewMaker(map) {
    var overview = null;
    return function () {
      if (overview) return;
      var box = document.createElement('div');
      box.id = 'overview';
      document.body.appendChild(box);
      overview = L.map(box, { attributionControl: false, zoomControl: false, dragging: false, scrollWheelZoom: false,
        doubleClickZoom: false, boxZoom: false, keyboard: false, touchZoom: false });
      var frame = L.rectangle(map.getBounds(), { color: '#d1301f', weight: 1, fillOpacity: 0.1 }).addTo(overview);
      function follow() {
        overview.setView(map.getCenter(), Math.max(0, map.getZoom() - kOverviewZoomOffset), { animate: false });
        frame.setBounds(map.getBounds());
      }
      map.on('moveend zoomend', follow);
      follow();
      loadCountries(function (countries) {
        L.geoJSON(countries, { style: offlineStyle, interactive: false }).addTo(overview).bringToBack();
      });
    };
  }

  return { createMap: createMap, overviewMaker: overviewMaker };
})();
